import { useId, useRef, useState } from 'react'
import { useLanguage, useTranslate } from '../i18n/LanguageProvider.jsx'
import { TERMS_TEXTS } from './termsTexts.js'

// The terms gate. Only accepting (after ticking the box) or declining leaves it:
// no close button, and neither Escape nor the backdrop closes it.
export function TermsModal({ onAccept, onDecline }) {
  const t = useTranslate()
  const { lang } = useLanguage()
  const titleId = useId()
  const [agreed, setAgreed] = useState(false)
  const [accepting, setAccepting] = useState(false)
  // A second press before the disabled button has rendered must not send twice.
  const acceptingNow = useRef(false)
  const text = Object.hasOwn(TERMS_TEXTS, lang) ? TERMS_TEXTS[lang] : TERMS_TEXTS.en

  const accept = async () => {
    if (!agreed || acceptingNow.current) return
    acceptingNow.current = true
    setAccepting(true)
    try {
      await onAccept?.()
    } catch {
      // The owner reports the failure; the gate only stays open.
    } finally {
      acceptingNow.current = false
      setAccepting(false)
    }
  }

  return (
    <div className="tos-modal-backdrop" role="dialog" aria-modal="true" aria-labelledby={titleId}>
      <div className="tos-modal-dialog">
        <h2 id={titleId} className="tos-modal-title">
          {t('terms.title')}
        </h2>
        <p className="tos-modal-intro">{t('terms.intro')}</p>
        <div className="tos-modal-body" tabIndex={0}>
          {text}
        </div>
        <label className="tos-modal-agree">
          <input
            type="checkbox"
            checked={agreed}
            onChange={(event) => setAgreed(event.target.checked)}
          />
          <span>{t('terms.agreeCheck')}</span>
        </label>
        <div className="tos-modal-actions">
          <button
            type="button"
            className="gallery-btn gallery-btn-ghost"
            disabled={accepting}
            onClick={() => onDecline?.()}
          >
            {t('terms.decline')}
          </button>
          <button
            type="button"
            className="gallery-btn gallery-btn-primary"
            disabled={!agreed || accepting}
            onClick={accept}
          >
            {t('terms.accept')}
          </button>
        </div>
      </div>
    </div>
  )
}
