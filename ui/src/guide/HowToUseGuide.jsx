import { useEffect, useState } from 'react'
import { errorText } from '../api/bridge.js'
import { guideAssetPath } from '../api/commands.js'
import { Modal } from '../components/Modal.jsx'
import { useLanguage, useTranslate } from '../i18n/LanguageProvider.jsx'

// The quick-start picture in the page language, as a moving (webp) or a still
// (png) picture.
export function HowToUseGuide({ open, onClose }) {
  const t = useTranslate()
  const { lang } = useLanguage()
  const [format, setFormat] = useState('webp')
  const [source, setSource] = useState(null)
  const [problem, setProblem] = useState(null)

  useEffect(() => {
    if (!open) return undefined
    let live = true
    setSource(null)
    setProblem(null)
    guideAssetPath(lang, format).then(
      (address) => live && setSource(address),
      (failure) => live && setProblem(errorText(t, failure)),
    )
    return () => {
      live = false
    }
  }, [open, lang, format, t])

  return (
    <Modal open={open} onClose={onClose} label={t('wallpaper.howToUse')} backdropClass="guide-backdrop" panelClass="guide-modal">
      <div className="modal-head">
        <h2 className="modal-title">{t('wallpaper.howToUse')}</h2>
        <button type="button" className="modal-close" aria-label={t('common.close')} onClick={() => onClose?.()}>
          ×
        </button>
      </div>
      <div className="guide-format" role="group" aria-label={t('guide.hdToggle')}>
        {[
          ['webp', t('guide.formatMotion')],
          ['png', t('guide.formatImage')],
        ].map(([value, label]) => (
          <button
            key={value}
            type="button"
            className={`btn ${format === value ? 'primary' : 'ghost'}`}
            aria-pressed={format === value}
            onClick={() => setFormat(value)}
          >
            {label}
          </button>
        ))}
      </div>
      <div className="guide-picture">
        {source ? (
          <img src={source} alt={t('guide.imageAlt')} />
        ) : problem ? (
          <p className="field-error" role="alert">
            {problem}
          </p>
        ) : (
          <p className="secondary-text" role="status">
            {t('common.loading')}
          </p>
        )}
      </div>
    </Modal>
  )
}
