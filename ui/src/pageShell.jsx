import { lazy, StrictMode, Suspense } from 'react'
import { createRoot } from 'react-dom/client'
import { invoke } from './api/bridge.js'
import { ignoreFailure } from './api/ignored.js'
import { LanguageProvider } from './i18n/LanguageProvider.jsx'
import { handedStart } from './main/handedStart.js'
import { MainApp } from './windows/MainApp.jsx'

// The screensaver (with its slide library) and the viewer come in their own
// scripts, which only their windows load: the main window, whose page is made
// again at every show from the tray, parses none of it.
const ScreensaverWindow = lazy(() =>
  import('./windows/ScreensaverWindow.jsx').then((module) => ({ default: module.ScreensaverWindow })),
)
const ImageViewerWindow = lazy(() =>
  import('./windows/ImageViewerWindow.jsx').then((module) => ({ default: module.ImageViewerWindow })),
)

// Keys the browser would take for reload, developer tools and page source.
function isGuardedKey(event) {
  const key = event.key
  if (key === 'F12' || key === 'F5') return true
  const letter = typeof key === 'string' && key.length === 1 ? key.toLowerCase() : ''
  const command = event.ctrlKey || event.metaKey
  if (!command) return false
  if (letter === 'r' || letter === 'u') return true
  return event.shiftKey && (letter === 'i' || letter === 'c' || letter === 'j')
}

function insideDraggable(target) {
  for (let node = target; node; node = node.parentElement) {
    if (typeof node.getAttribute === 'function' && node.getAttribute('draggable') === 'true') {
      return true
    }
  }
  return false
}

function isEditable(target) {
  if (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA') return true
  return Boolean(target.isContentEditable)
}

export function installInputGuards(doc = document) {
  doc.addEventListener('contextmenu', (event) => event.preventDefault())
  doc.addEventListener('keydown', (event) => {
    if (isGuardedKey(event)) event.preventDefault()
  })
  doc.addEventListener('dragstart', (event) => {
    const target = event.target
    if (!target || !insideDraggable(target)) event.preventDefault()
  })
  doc.addEventListener('selectstart', (event) => {
    const target = event.target
    if (!target) return
    // Text nodes stand for their element.
    const element = target.nodeType === 3 ? target.parentElement : target
    if (!element || !isEditable(element)) event.preventDefault()
  })
}

export function renderWindowRoot(search = window.location.search, doc = document) {
  const query = new URLSearchParams(search)
  const root = createRoot(doc.getElementById('root'))
  if (query.has('screensaver')) {
    root.render(
      <LanguageProvider>
        <Suspense fallback={null}>
          <ScreensaverWindow
            monitorIndex={Number(query.get('screensaver'))}
            pinMode={query.get('pin') === '1'}
          />
        </Suspense>
      </LanguageProvider>,
    )
    return root
  }
  if (query.has('viewer')) {
    root.render(
      <LanguageProvider>
        <Suspense fallback={null}>
          <ImageViewerWindow />
        </Suspense>
      </LanguageProvider>,
    )
    return root
  }
  root.render(
    <StrictMode>
      <LanguageProvider>
        <MainApp />
      </LanguageProvider>
    </StrictMode>,
  )
  // The ready signal shows the window at the program's start. A page handed
  // its state was made again for a window the shell shows itself, or is being
  // got ready while the window stays hidden: it must not show it.
  if (!handedStart()) {
    requestAnimationFrame(() => {
      invoke('notify_main_ready').catch(ignoreFailure('notify_main_ready'))
    })
  }
  return root
}
