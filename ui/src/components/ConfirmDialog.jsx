import { useEffect, useRef } from 'react'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { inOtherModal, useModalFocus } from './modalFocus.js'

function DangerIcon() {
  return (
    <svg
      className="msg-dialog-svg-icon"
      aria-hidden="true"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2.2"
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <path d="M10.29 3.86 1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0z" />
      <line x1="12" y1="9" x2="12" y2="13" />
      <line x1="12" y1="17" x2="12.01" y2="17" />
    </svg>
  )
}

function QuestionIcon() {
  return (
    <svg
      className="msg-dialog-svg-icon"
      aria-hidden="true"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2.2"
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <circle cx="12" cy="12" r="10" />
      <line x1="12" y1="8" x2="12" y2="12" />
      <line x1="12" y1="16" x2="12.01" y2="16" />
    </svg>
  )
}

// Asks before an action. Escape cancels; Enter confirms unless the focus is on
// one of the dialog's buttons, which then acts as itself (a focused Cancel must
// not confirm a deletion).
export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel,
  cancelLabel,
  variant = 'default',
  onConfirm,
  onCancel,
}) {
  const t = useTranslate()
  const panelRef = useRef(null)
  const cancelRef = useRef(null)
  const confirmRef = useRef(null)
  const danger = variant === 'danger'
  useModalFocus(open, panelRef, danger ? cancelRef : confirmRef)

  useEffect(() => {
    if (!open) return undefined
    const onKeyDown = (event) => {
      const panel = panelRef.current
      if (inOtherModal(event.target, panel)) return
      if (event.key === 'Escape') {
        onCancel?.()
      } else if (event.key === 'Enter') {
        if (event.target instanceof HTMLButtonElement && panel?.contains(event.target)) return
        // Nothing behind the dialog may take this Enter as well.
        event.preventDefault()
        onConfirm?.()
      }
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [open, onConfirm, onCancel])

  if (!open) return null
  const iconWrap = danger
    ? 'msg-dialog-icon-wrap msg-dialog-icon-wrap--confirm msg-dialog-icon-wrap--danger'
    : 'msg-dialog-icon-wrap msg-dialog-icon-wrap--confirm'
  return (
    <div className="msg-dialog-backdrop" role="presentation" onClick={() => onCancel?.()}>
      <div
        ref={panelRef}
        className="msg-dialog msg-dialog--confirm"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onClick={(event) => event.stopPropagation()}
      >
        <div className={iconWrap}>{danger ? <DangerIcon /> : <QuestionIcon />}</div>
        <div className="msg-dialog-body">
          <p className="msg-dialog-title">{title}</p>
          {message ? <p className="msg-dialog-message">{message}</p> : null}
        </div>
        <div className="msg-dialog-footer msg-dialog-footer--confirm">
          <button
            ref={cancelRef}
            type="button"
            className="btn ghost msg-dialog-cancel"
            onClick={() => onCancel?.()}
          >
            {cancelLabel ?? t('common.cancel')}
          </button>
          <button
            ref={confirmRef}
            type="button"
            className={`btn ${danger ? 'danger' : 'primary'} msg-dialog-confirm`}
            onClick={() => onConfirm?.()}
          >
            {confirmLabel ?? t('common.confirm')}
          </button>
        </div>
      </div>
    </div>
  )
}
