// The module-level language for code outside components. The message tables
// replace this when they land; until then only the texts raised here exist.
const messages = {
  ko: { 'error.desktopOnly': '이 기능은 데스크톱 앱에서만 사용할 수 있습니다.' },
  en: { 'error.desktopOnly': 'This feature is only available in the desktop app.' },
}

let currentLanguage = 'ko'

export function setCurrentLanguage(language) {
  if (messages[language]) currentLanguage = language
}

export function translateCurrent(key) {
  return messages[currentLanguage][key] ?? messages.ko[key] ?? key
}
