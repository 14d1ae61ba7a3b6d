import { useCallback, useEffect, useRef, useState } from 'react'
import { toAssetUrl } from '../api/assetUrl.js'
import { CLOSE_REQUESTED, destroyWindow, requestWindowClose } from '../api/currentWindow.js'
import { ignoreFailure, logIgnored } from '../api/ignored.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import {
  exportErrorCode,
  exportFormatForPath,
  exportIco,
  exportImage,
  exportPdf,
  viewerDisplaySrc,
} from '../api/viewer.js'
import { MessageDialog } from '../components/MessageDialog.jsx'
import { useLanguage, useWindowTitle } from '../i18n/LanguageProvider.jsx'
import { loadViewerPlaylist } from '../viewer/playlist.js'
import { ViewerResizeDialog } from '../viewer/ViewerResizeDialog.jsx'
import { ViewerToolbar } from '../viewer/ViewerToolbar.jsx'
import { viewerErrorText, viewerLabelsFor } from '../viewer/viewerLabels.js'

export const VIEWER_MIN_ZOOM = 0.1
export const VIEWER_MAX_ZOOM = 8
// How long the close stays refused after an export: a click meant for the save
// dialog must not close the viewer behind it.
export const VIEWER_CLOSE_UNBLOCK_MS = 600

const KEY_ZOOM = 1.2
const WHEEL_ZOOM = 1.1

const clampZoom = (value) => Math.min(VIEWER_MAX_ZOOM, Math.max(VIEWER_MIN_ZOOM, value))

export function ImageViewerWindow() {
  const labels = viewerLabelsFor(useLanguage().lang)
  useWindowTitle('window.viewerTitle')
  const [playlist, setPlaylist] = useState([])
  const [index, setIndex] = useState(0)
  const [zoom, setZoom] = useState(1)
  const [pan, setPan] = useState({ x: 0, y: 0 })
  const [rotation, setRotation] = useState(0)
  const [busy, setBusy] = useState(false)
  const [message, setMessage] = useState(null)
  const [resizeOpen, setResizeOpen] = useState(false)
  const [natural, setNatural] = useState({ width: 0, height: 0 })
  // The address the stage draws and the path it shows, and whether the
  // picture has been drawn: until the current path's picture is, the stage
  // says it is loading rather than keep the one before, so that picture,
  // counter and every export name the same file.
  const [display, setDisplay] = useState(null)
  const drag = useRef({ active: false, x: 0, y: 0, panX: 0, panY: 0 })
  const closeBlocked = useRef(false)
  const unblockTimer = useRef(null)
  const stageRef = useRef(null)
  const mounted = useRef(true)

  const current = playlist[index] ?? null
  const canStep = playlist.length > 1

  const resetView = useCallback(() => {
    setZoom(1)
    setPan({ x: 0, y: 0 })
  }, [])

  const load = useCallback(async () => {
    let loaded
    try {
      loaded = await loadViewerPlaylist()
    } catch (failure) {
      // The page keeps what it shows (at the start, the loading text).
      logIgnored('viewer_get_session', failure)
      return
    }
    if (!mounted.current) return
    setPlaylist(loaded.playlist)
    setIndex(loaded.index)
    setRotation(0)
    resetView()
  }, [resetView])

  useEffect(() => {
    mounted.current = true
    load()
    return () => {
      mounted.current = false
      clearTimeout(unblockTimer.current)
    }
  }, [load])

  useNativeEvent('viewer-reload', () => load())

  const handleCloseRequest = useCallback(() => {
    if (closeBlocked.current) return
    destroyWindow().catch(ignoreFailure('closing the viewer'))
  }, [])
  useNativeEvent(CLOSE_REQUESTED, handleCloseRequest)

  useEffect(() => {
    // The resize dialog starts from the size of the picture it will save.
    setNatural({ width: 0, height: 0 })
    if (current === null) {
      setDisplay(null)
      return undefined
    }
    let live = true
    // A picture already drawn for this path stays as it is: its element is
    // kept and would not say again that it loaded.
    const show = (url) =>
      live && setDisplay((now) => (now?.path === current && now.url === url ? now : { path: current, url, drawn: false }))
    viewerDisplaySrc(current).then(
      (source) => show(toAssetUrl(source)),
      (failure) => {
        // The file itself, when no display copy could be made.
        logIgnored('viewer_display_src', failure)
        show(toAssetUrl(current))
      },
    )
    return () => {
      live = false
    }
  }, [current])

  const shown = display !== null && display.path === current ? display : null
  // The export turns the picture before it resizes it, so the dialog offers the
  // size on screen: a quarter turn swaps the sides.
  const turned = rotation === 90 || rotation === 270
  const onScreen = turned ? { width: natural.height, height: natural.width } : natural
  // A picture the engine cannot draw leaves the stage blank, as it did before.
  const drawn = (url) => setDisplay((now) => (now?.url === url ? { ...now, drawn: true } : now))

  const step = useCallback(
    (by) => {
      if (playlist.length < 2) return
      setIndex((at) => (at + by + playlist.length) % playlist.length)
      setRotation(0)
      resetView()
    },
    [playlist.length, resetView],
  )

  const zoomBy = useCallback((factor) => setZoom((value) => clampZoom(value * factor)), [])
  const rotateBy = useCallback((degrees) => setRotation((value) => (value + degrees) % 360), [])

  const runExport = useCallback(
    async (call) => {
      if (current === null) return
      const path = current
      closeBlocked.current = true
      clearTimeout(unblockTimer.current)
      setBusy(true)
      try {
        const saved = await call(path)
        if (mounted.current) {
          setMessage({
            type: 'success',
            title: labels.savedTitle,
            text: labels.savedMsg.split('{path}').join(String(saved)),
          })
        }
      } catch (error) {
        const code = exportErrorCode(error)
        if (code !== 'VIEWER_EXPORT_CANCELLED' && mounted.current) {
          setMessage({ type: 'error', title: labels.errorTitle, text: viewerErrorText(labels, code) })
        }
      } finally {
        if (mounted.current) setBusy(false)
        unblockTimer.current = setTimeout(() => {
          closeBlocked.current = false
        }, VIEWER_CLOSE_UNBLOCK_MS)
      }
    },
    [current, labels],
  )

  const exportAs = useCallback(
    (format, resize = null) =>
      runExport((path) =>
        exportImage(
          path,
          { rotateDegrees: rotation, resize, format: format ?? exportFormatForPath(path), quality: 100 },
          labels.dlgSave,
        ),
      ),
    [runExport, rotation, labels],
  )

  const askClose = useCallback(() => {
    requestWindowClose().catch(ignoreFailure('asking the viewer to close'))
  }, [])

  useEffect(() => {
    const onKeyDown = (event) => {
      if (closeBlocked.current) return
      if (resizeOpen || message) {
        if (event.key === 'Escape') {
          setResizeOpen(false)
          setMessage(null)
        }
        return
      }
      switch (event.key) {
        case 'ArrowLeft':
          step(-1)
          break
        case 'ArrowRight':
          step(1)
          break
        case '+':
        case '=':
          zoomBy(KEY_ZOOM)
          break
        case '-':
          zoomBy(1 / KEY_ZOOM)
          break
        case '0':
          resetView()
          break
        case 'r':
        case 'R':
          rotateBy(90)
          break
        case 'Escape':
          askClose()
          break
        default:
      }
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [resizeOpen, message, step, zoomBy, resetView, rotateBy, askClose])

  // Not through React's wheel prop: that listener is passive and cannot stop
  // the page from scrolling.
  useEffect(() => {
    const stage = stageRef.current
    const onWheel = (event) => {
      event.preventDefault()
      zoomBy(event.deltaY < 0 ? WHEEL_ZOOM : 1 / WHEEL_ZOOM)
    }
    stage.addEventListener('wheel', onWheel, { passive: false })
    return () => stage.removeEventListener('wheel', onWheel)
  }, [zoomBy])

  const onPointerDown = (event) => {
    try {
      event.currentTarget.setPointerCapture(event.pointerId)
    } catch {
      // a pointer that is already gone drags nothing more than this
    }
    drag.current = { active: true, x: event.clientX, y: event.clientY, panX: pan.x, panY: pan.y }
  }
  const onPointerMove = (event) => {
    const start = drag.current
    if (!start.active) return
    setPan({ x: start.panX + event.clientX - start.x, y: start.panY + event.clientY - start.y })
  }
  const endDrag = (event) => {
    drag.current = { ...drag.current, active: false }
    try {
      event.currentTarget.releasePointerCapture(event.pointerId)
    } catch {
      // released already
    }
  }

  const on = {
    prev: () => step(-1),
    next: () => step(1),
    zoomIn: () => zoomBy(KEY_ZOOM),
    zoomOut: () => zoomBy(1 / KEY_ZOOM),
    resetView,
    rotateLeft: () => rotateBy(270),
    rotateRight: () => rotateBy(90),
    save: () => exportAs(null),
    resize: () => setResizeOpen(true),
    convert: (format) => exportAs(format),
    toIco: () => runExport((path) => exportIco(path, null, labels.dlgIco)),
    toPdf: () => runExport((path) => exportPdf([path], labels.dlgPdf)),
    close: askClose,
  }

  return (
    <div className="iv-root">
      <ViewerToolbar labels={labels} canStep={canStep} busy={busy} on={on} />
      <div
        ref={stageRef}
        className="iv-stage"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onDoubleClick={resetView}
      >
        {shown ? (
          <img
            key={shown.url}
            className="iv-image"
            src={shown.url}
            alt=""
            draggable={false}
            hidden={!shown.drawn}
            style={{ transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom}) rotate(${rotation}deg)` }}
            onLoad={(event) => {
              setNatural({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })
              drawn(shown.url)
            }}
            onError={() => drawn(shown.url)}
          />
        ) : null}
        {shown?.drawn ? null : <p className="iv-empty">{labels.loading}</p>}
      </div>
      {canStep ? <div className="iv-counter">{`${index + 1} / ${playlist.length}`}</div> : null}
      {resizeOpen ? (
        <ViewerResizeDialog
          labels={labels}
          naturalWidth={onScreen.width}
          naturalHeight={onScreen.height}
          onCancel={() => setResizeOpen(false)}
          onApply={(width, height, keepAspect) => {
            setResizeOpen(false)
            exportAs(null, { width, height, keepAspect })
          }}
        />
      ) : null}
      <MessageDialog
        open={message !== null}
        type={message?.type}
        title={message?.title}
        message={message?.text}
        onClose={() => setMessage(null)}
      />
    </div>
  )
}
