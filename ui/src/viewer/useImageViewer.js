// The viewer window as a hook over viewerState.js: the playlist loaded (again
// at each "viewer-reload"), the display copy of the current picture, keys,
// wheel and drag, exports, and closing, which an export holds off a moment.
import { useCallback, useEffect, useReducer, useRef } from 'react'
import { toAssetUrl } from '../api/assetUrl.js'
import { CLOSE_REQUESTED, destroyWindow, requestWindowClose } from '../api/currentWindow.js'
import { ignoreFailure, logIgnored } from '../api/ignored.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import { exportErrorCode, exportFormatForPath, exportIco, exportImage, exportPdf, viewerDisplaySrc } from '../api/viewer.js'
import { loadViewerPlaylist } from './playlist.js'
import {
  KEY_ZOOM,
  WHEEL_ZOOM,
  canStep,
  currentPath,
  draggedPan,
  exportFailedMessage,
  savedMessage,
  shownPicture,
  sizeOnScreen,
  startingViewer,
  viewerKeyAction,
  viewerReducer,
} from './viewerState.js'

// How long the close stays refused after an export: a click meant for the save
// dialog must not close the viewer behind it.
export const VIEWER_CLOSE_UNBLOCK_MS = 600

// Asks for the display copy of `current` and hands its address on; the file
// itself when no copy could be made. An answer for a path no longer current is
// dropped.
function useDisplayCopy(current, dispatch) {
  useEffect(() => {
    dispatch({ type: 'pictureChanged', path: current })
    if (current === null) return undefined
    let live = true
    const show = (url) => live && dispatch({ type: 'displayFound', path: current, url })
    viewerDisplaySrc(current).then(
      (source) => show(toAssetUrl(source)),
      (failure) => {
        logIgnored('viewer_display_src', failure)
        show(toAssetUrl(current))
      },
    )
    return () => {
      live = false
    }
  }, [current, dispatch])
}

// Not through React's wheel prop: that listener is passive and cannot stop
// the page from scrolling.
function useWheelZoom(stageRef, dispatch) {
  useEffect(() => {
    const stage = stageRef.current
    const onWheel = (event) => {
      event.preventDefault()
      dispatch({ type: 'zoomed', factor: event.deltaY < 0 ? WHEEL_ZOOM : 1 / WHEEL_ZOOM })
    }
    stage.addEventListener('wheel', onWheel, { passive: false })
    return () => stage.removeEventListener('wheel', onWheel)
  }, [stageRef, dispatch])
}

// The stage's pointer handlers: a drag pans by the pixels the pointer moves.
function useDragPan(pan, dispatch) {
  const drag = useRef({ active: false, x: 0, y: 0, panX: 0, panY: 0 })
  return {
    onPointerDown: (event) => {
      try {
        event.currentTarget.setPointerCapture(event.pointerId)
      } catch {
        // a pointer that is already gone drags nothing more than this
      }
      drag.current = { active: true, x: event.clientX, y: event.clientY, panX: pan.x, panY: pan.y }
    },
    onPointerMove: (event) => {
      const start = drag.current
      if (!start.active) return
      dispatch({ type: 'panned', pan: draggedPan(start, event.clientX, event.clientY) })
    },
    onPointerEnd: (event) => {
      drag.current = { ...drag.current, active: false }
      try {
        event.currentTarget.releasePointerCapture(event.pointerId)
      } catch {
        // released already
      }
    },
  }
}

// `stageRef`: the element the picture is drawn in, which the wheel zooms.
export function useImageViewer(labels, stageRef) {
  const [state, dispatch] = useReducer(viewerReducer, undefined, startingViewer)
  const closeBlocked = useRef(false)
  const unblockTimer = useRef(null)
  const mounted = useRef(true)
  const current = currentPath(state)
  const { rotation } = state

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
    dispatch({ type: 'loaded', playlist: loaded.playlist, index: loaded.index })
  }, [])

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

  useDisplayCopy(current, dispatch)
  useWheelZoom(stageRef, dispatch)
  const drag = useDragPan(state.pan, dispatch)

  const runExport = useCallback(
    async (call) => {
      if (current === null) return
      const path = current
      closeBlocked.current = true
      clearTimeout(unblockTimer.current)
      dispatch({ type: 'exportStarted' })
      let message
      try {
        message = savedMessage(labels, await call(path))
      } catch (error) {
        message = exportFailedMessage(labels, exportErrorCode(error))
      } finally {
        if (mounted.current) dispatch({ type: 'exportEnded', message })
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

  const dialogOpen = state.resizeOpen || state.message !== null
  useEffect(() => {
    const onKeyDown = (event) => {
      if (closeBlocked.current) return
      if (dialogOpen) {
        if (event.key === 'Escape') dispatch({ type: 'dismissed' })
        return
      }
      if (event.key === 'Escape') {
        askClose()
        return
      }
      const action = viewerKeyAction(event.key)
      if (action) dispatch(action)
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [dialogOpen, askClose])

  const resetView = () => dispatch({ type: 'viewReset' })

  return {
    state,
    canStep: canStep(state),
    shown: shownPicture(state),
    onScreen: sizeOnScreen(state),
    // The toolbar's buttons.
    on: {
      prev: () => dispatch({ type: 'stepped', by: -1 }),
      next: () => dispatch({ type: 'stepped', by: 1 }),
      zoomIn: () => dispatch({ type: 'zoomed', factor: KEY_ZOOM }),
      zoomOut: () => dispatch({ type: 'zoomed', factor: 1 / KEY_ZOOM }),
      resetView,
      rotateLeft: () => dispatch({ type: 'rotated', degrees: 270 }),
      rotateRight: () => dispatch({ type: 'rotated', degrees: 90 }),
      save: () => exportAs(null),
      resize: () => dispatch({ type: 'resizeOpened' }),
      convert: (format) => exportAs(format),
      toIco: () => runExport((path) => exportIco(path, null, labels.dlgIco)),
      toPdf: () => runExport((path) => exportPdf([path], labels.dlgPdf)),
      close: askClose,
    },
    drag,
    resetView,
    pictureLoaded: (url, width, height) => dispatch({ type: 'pictureLoaded', url, width, height }),
    pictureFailed: (url) => dispatch({ type: 'pictureFailed', url }),
    closeResize: () => dispatch({ type: 'resizeClosed' }),
    applyResize: (width, height, keepAspect) => {
      dispatch({ type: 'resizeClosed' })
      exportAs(null, { width, height, keepAspect })
    },
    closeMessage: () => dispatch({ type: 'messageClosed' }),
  }
}
