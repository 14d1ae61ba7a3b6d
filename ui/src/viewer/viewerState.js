// The viewer window's state apart from its drawing: the pictures it steps
// through, the view of the one shown (zoom, pan, turn), the picture drawn for
// it, the export under way and the dialog open.
import { viewerErrorText } from './viewerLabels.js'

export const VIEWER_MIN_ZOOM = 0.1
export const VIEWER_MAX_ZOOM = 8
export const KEY_ZOOM = 1.2
export const WHEEL_ZOOM = 1.1

export const clampZoom = (value) => Math.min(VIEWER_MAX_ZOOM, Math.max(VIEWER_MIN_ZOOM, value))

const NO_SIZE = { width: 0, height: 0 }
const UNMOVED = { x: 0, y: 0 }

// `display`: the address the stage draws and the path it shows, and whether
// the picture has been drawn. Until the current path's picture is, the stage
// says it is loading rather than keep the one before, so that picture,
// counter and every export name the same file. `natural`: the size of the
// picture drawn, which the resize dialog starts from.
export function startingViewer() {
  return {
    playlist: [],
    index: 0,
    zoom: 1,
    pan: UNMOVED,
    rotation: 0,
    busy: false,
    message: null,
    resizeOpen: false,
    natural: NO_SIZE,
    display: null,
  }
}

export const currentPath = (state) => state.playlist[state.index] ?? null

export const canStep = (state) => state.playlist.length > 1

// The picture drawn for the current path; null while it has none yet.
export function shownPicture(state) {
  const { display } = state
  return display !== null && display.path === currentPath(state) ? display : null
}

// The export turns the picture before it resizes it, so the resize dialog
// offers the size on screen: a quarter turn swaps the sides.
export function sizeOnScreen(state) {
  const turned = state.rotation === 90 || state.rotation === 270
  return turned ? { width: state.natural.height, height: state.natural.width } : state.natural
}

// The pan a drag that began at `start` (pointer and pan then) has reached.
export const draggedPan = (start, clientX, clientY) => ({
  x: start.panX + clientX - start.x,
  y: start.panY + clientY - start.y,
})

const withViewReset = (state) => ({ ...state, zoom: 1, pan: UNMOVED })

// Another picture starts unturned and unzoomed.
const atPicture = (state, changes) => withViewReset({ ...state, ...changes, rotation: 0 })

const drawnIf = (state, url) =>
  state.display?.url === url ? { ...state, display: { ...state.display, drawn: true } } : state

export function viewerReducer(state, action) {
  switch (action.type) {
    case 'loaded':
      return atPicture(state, { playlist: action.playlist, index: action.index })
    case 'stepped': {
      const count = state.playlist.length
      if (count < 2) return state
      return atPicture(state, { index: (state.index + action.by + count) % count })
    }
    case 'zoomed':
      return { ...state, zoom: clampZoom(state.zoom * action.factor) }
    case 'rotated':
      return { ...state, rotation: (state.rotation + action.degrees) % 360 }
    case 'viewReset':
      return withViewReset(state)
    case 'panned':
      return { ...state, pan: action.pan }
    // The current path changed: its size is not known until it is drawn.
    case 'pictureChanged':
      return { ...state, natural: NO_SIZE, display: action.path === null ? null : state.display }
    // A picture already drawn for this path stays as it is: its element is
    // kept and would not say again that it loaded.
    case 'displayFound': {
      const now = state.display
      if (now?.path === action.path && now.url === action.url) return state
      return { ...state, display: { path: action.path, url: action.url, drawn: false } }
    }
    case 'pictureLoaded':
      return drawnIf({ ...state, natural: { width: action.width, height: action.height } }, action.url)
    // A picture the engine cannot draw leaves the stage blank.
    case 'pictureFailed':
      return drawnIf(state, action.url)
    case 'exportStarted':
      return { ...state, busy: true }
    // No message keeps the one shown: a cancelled export tells nothing.
    case 'exportEnded':
      return { ...state, busy: false, message: action.message ?? state.message }
    case 'resizeOpened':
      return { ...state, resizeOpen: true }
    case 'resizeClosed':
      return { ...state, resizeOpen: false }
    case 'messageClosed':
      return { ...state, message: null }
    // Escape over a dialog closes it, whichever it is.
    case 'dismissed':
      return { ...state, resizeOpen: false, message: null }
    default:
      return state
  }
}

const KEY_ACTIONS = {
  ArrowLeft: { type: 'stepped', by: -1 },
  ArrowRight: { type: 'stepped', by: 1 },
  '+': { type: 'zoomed', factor: KEY_ZOOM },
  '=': { type: 'zoomed', factor: KEY_ZOOM },
  '-': { type: 'zoomed', factor: 1 / KEY_ZOOM },
  '0': { type: 'viewReset' },
  r: { type: 'rotated', degrees: 90 },
  R: { type: 'rotated', degrees: 90 },
}

// What a key does to the view; null for a key that does nothing to it
// (Escape, which asks the window to close, among them).
export const viewerKeyAction = (key) => (Object.hasOwn(KEY_ACTIONS, key) ? KEY_ACTIONS[key] : null)

export const savedMessage = (labels, saved) => ({
  type: 'success',
  title: labels.savedTitle,
  text: labels.savedMsg.split('{path}').join(String(saved)),
})

// What a failed export tells, from the failure's code; null when the user
// cancelled it, which tells nothing.
export function exportFailedMessage(labels, code) {
  if (code === 'VIEWER_EXPORT_CANCELLED') return null
  return { type: 'error', title: labels.errorTitle, text: viewerErrorText(labels, code) }
}
