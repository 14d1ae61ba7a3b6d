// The page's language for code outside components (the command client's own
// errors). The language provider keeps it in step; before its first render it
// is Korean.
import { isSupportedLanguage, translate } from './language.js'

export let currentLanguage = 'ko'

export function setCurrentLanguage(language) {
  currentLanguage = language
  setDocumentLanguage(language)
}

// The document says which language its texts are in, a code without texts of
// its own reading the Korean ones: font choice, line breaking and screen
// readers follow it. index.html declares Korean until then.
export function setDocumentLanguage(language) {
  document.documentElement.lang = isSupportedLanguage(language) ? language : 'ko'
}

export function translateCurrent(key, params) {
  return translate(currentLanguage, key, params)
}
