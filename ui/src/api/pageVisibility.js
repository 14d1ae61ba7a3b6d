// Whether the page can be seen. A window hidden to the tray or minimised
// reports its page hidden; the page then does no repeating work of its own.
import { useSyncExternalStore } from 'react'

function subscribe(onChange) {
  document.addEventListener('visibilitychange', onChange)
  return () => document.removeEventListener('visibilitychange', onChange)
}

const visibleNow = () => document.visibilityState !== 'hidden'

export function usePageVisible() {
  return useSyncExternalStore(subscribe, visibleNow, () => true)
}

// Marks the root element while the page is hidden; the style sheet pauses
// every animation under the mark.
export function installRestWhileHidden(doc = document) {
  const mark = () => doc.documentElement.toggleAttribute('data-page-hidden', doc.visibilityState === 'hidden')
  doc.addEventListener('visibilitychange', mark)
  mark()
}
