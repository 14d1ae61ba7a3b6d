// Print Studio's state apart from its drawing: the photo chosen, the request
// being built, the tab shown, the export under way, the final preview open and
// the print failure told.
import { startingConfig } from './printCatalog.js'

export const STUDIO_TABS = [
  ['frames', 'print.tabFrames'],
  ['border', 'print.tabBorder'],
  ['paper', 'print.tabPaper'],
]

export function startingStudio(initialPhotoId) {
  return {
    selectedId: initialPhotoId,
    config: startingConfig(),
    tab: 'frames',
    exporting: false,
    finalOpen: false,
    printFailure: null,
  }
}

// The tab an arrow key moves to, round the list as in any tab list; null for
// any other key.
export function tabAfter(tab, key) {
  const step = key === 'ArrowRight' ? 1 : key === 'ArrowLeft' ? -1 : 0
  if (!step) return null
  const at = STUDIO_TABS.findIndex(([id]) => id === tab)
  return STUDIO_TABS[(at + step + STUDIO_TABS.length) % STUDIO_TABS.length][0]
}

export function studioReducer(state, action) {
  switch (action.type) {
    // Another photo keeps every setting; the orientation follows it apart.
    case 'photoSelected':
      return { ...state, selectedId: action.photoId }
    case 'configChanged':
      return { ...state, config: { ...state.config, ...action.changes } }
    case 'tabChosen':
      return { ...state, tab: action.tab }
    case 'exportStarted':
      return { ...state, exporting: true }
    case 'exportEnded':
      return { ...state, exporting: false }
    case 'finalOpened':
      return { ...state, finalOpen: true }
    case 'finalClosed':
      return { ...state, finalOpen: false }
    case 'printFailed':
      return { ...state, printFailure: action.text }
    case 'failureClosed':
      return { ...state, printFailure: null }
    default:
      return state
  }
}
