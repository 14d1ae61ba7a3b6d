import { useRef } from 'react'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { MESSAGE_TYPES } from './messageTypes.js'
import { useEscapeKey, useModalFocus } from './modalFocus.js'

// Reports an outcome in one of four tones. Escape closes; Enter has no meaning
// of its own (on the focused close button it presses that button).
export function MessageDialog({ open, type, title, message, onClose }) {
  const t = useTranslate()
  const panelRef = useRef(null)
  const closeRef = useRef(null)
  useModalFocus(open, panelRef, closeRef)

  useEscapeKey(open, panelRef, onClose)

  if (!open) return null
  const tone = Object.hasOwn(MESSAGE_TYPES, type) ? type : 'info'
  const { icon, labelKey } = MESSAGE_TYPES[tone]
  return (
    <div className="msg-dialog-backdrop" role="presentation" onClick={() => onClose?.()}>
      <div
        ref={panelRef}
        className={`msg-dialog msg-dialog--${tone}`}
        role="alertdialog"
        aria-modal="true"
        aria-label={t(labelKey)}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="msg-dialog-icon-wrap">
          <span className="msg-dialog-icon" aria-hidden="true">
            {icon}
          </span>
        </div>
        <div className="msg-dialog-body">
          <p className="msg-dialog-title">{title}</p>
          {message ? <p className="msg-dialog-message">{message}</p> : null}
        </div>
        <div className="msg-dialog-footer">
          <button
            ref={closeRef}
            type="button"
            className="btn primary msg-dialog-close"
            onClick={() => onClose?.()}
          >
            {t('common.close')}
          </button>
        </div>
      </div>
    </div>
  )
}
