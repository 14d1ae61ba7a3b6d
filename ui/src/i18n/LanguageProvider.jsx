import { createContext, useCallback, useContext, useEffect, useMemo, useState } from 'react'
import { setCurrentLanguage, setDocumentLanguage } from './current.js'
import { detectLanguage, translate } from './language.js'

export const LanguageContext = createContext({ lang: 'ko', setLang: () => {} })

export function LanguageProvider({ children, initialLanguage }) {
  const [lang, setLangState] = useState(() => {
    const initial = initialLanguage ?? detectLanguage()
    // Before the first text is laid out, which happens before effects run.
    setDocumentLanguage(initial)
    return initial
  })
  useEffect(() => {
    setCurrentLanguage(lang)
  }, [lang])
  // Code outside components follows at once, not after the next render.
  const setLang = useCallback((next) => {
    setCurrentLanguage(next)
    setLangState(next)
  }, [])
  const value = useMemo(() => ({ lang, setLang }), [lang, setLang])
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>
}

export function useLanguage() {
  return useContext(LanguageContext)
}

// The same function for as long as the language stays, so that it can sit in
// effect dependencies.
export function useTranslate() {
  const { lang } = useContext(LanguageContext)
  return useCallback((key, params) => translate(lang, key, params), [lang])
}

// Titles the page's window in the page's language: the shell gives the window
// the document's title.
export function useWindowTitle(key) {
  const t = useTranslate()
  useEffect(() => {
    document.title = t(key)
  }, [t, key])
}
