// Page tests hide and show the page as a window hidden to the tray does: the
// document reports the state and tells its listeners.
import { act } from '@testing-library/react'

export function setPageVisibility(state) {
  act(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state })
    document.dispatchEvent(new Event('visibilitychange'))
  })
}

// Back to what jsdom reports on its own.
export function resetPageVisibility() {
  delete document.visibilityState
}
