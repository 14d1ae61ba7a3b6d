import { useRef } from 'react'
import { useEscapeKey, useModalFocus } from './modalFocus.js'

// A closable modal panel: Escape, a click on the backdrop and the owner's own
// close buttons all call onClose. Opening focuses `initialFocus` (a ref), else
// the panel itself.
export function Modal({ open, onClose, label, backdropClass, panelClass, initialFocus, children }) {
  const panelRef = useRef(null)
  useModalFocus(open, panelRef, initialFocus ?? panelRef)

  useEscapeKey(open, panelRef, onClose)

  if (!open) return null
  return (
    <div className={`modal-backdrop ${backdropClass}`} role="presentation" onClick={() => onClose?.()}>
      <div
        ref={panelRef}
        className={`modal-panel ${panelClass}`}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  )
}
