// Keyboard focus for the modal dialogs: moved in when one opens, kept inside
// while it is open, given back when it closes.
import { useEffect, useLayoutEffect, useRef } from 'react'

function focusables(panel) {
  return Array.from(panel.querySelectorAll('button, [href], input, select, textarea')).filter(
    (element) => !element.disabled && element.tabIndex >= 0,
  )
}

// True when `target` belongs to another open modal panel (a message raised over
// a confirmation): that one handles its own keys.
export function inOtherModal(target, panel) {
  const owner = target instanceof Element ? target.closest('[aria-modal="true"]') : null
  return owner !== null && owner !== panel
}

// While `open`: focuses what `initialFocus` holds, cycles Tab within `panelRef`
// and, on closing, focuses again what had the focus before.
export function useModalFocus(open, panelRef, initialFocus) {
  useLayoutEffect(() => {
    if (!open) return undefined
    const previous = document.activeElement
    initialFocus.current?.focus()
    return () => {
      if (previous instanceof HTMLElement && previous.isConnected) previous.focus()
    }
  }, [open, panelRef, initialFocus])

  useEffect(() => {
    if (!open) return undefined
    const onKeyDown = (event) => {
      const panel = panelRef.current
      if (event.key !== 'Tab' || !panel || inOtherModal(document.activeElement, panel)) return
      const items = focusables(panel)
      if (items.length === 0) return
      event.preventDefault()
      const at = items.indexOf(document.activeElement)
      const step = event.shiftKey ? -1 : 1
      const next = at < 0 ? (event.shiftKey ? items.length - 1 : 0) : at + step
      items[(next + items.length) % items.length].focus()
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [open, panelRef])
}

// While `active`: Escape pressed anywhere but in another modal opened over
// `panelRef` calls the latest `onEscape`.
export function useEscapeKey(active, panelRef, onEscape) {
  const handler = useRef(onEscape)
  useLayoutEffect(() => {
    handler.current = onEscape
  })
  useEffect(() => {
    if (!active) return undefined
    const onKeyDown = (event) => {
      if (event.key === 'Escape' && !inOtherModal(event.target, panelRef.current)) handler.current?.()
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [active, panelRef])
}
