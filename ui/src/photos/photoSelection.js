// The wallpaper selection as the photos panel edits it, apart from its
// drawing: the photos chosen in order, the list last saved, the checks of
// each pane, and what a save sends.

export const AVAILABLE = 'available'
export const SELECTED = 'selected'

// Starts from a list handed over with the page, or from none until the
// selection's own command answers.
export function startingSelection(photos) {
  const list = photos ?? []
  return { selected: list, saved: list, checked: { [AVAILABLE]: new Set(), [SELECTED]: new Set() } }
}

// The selection with `photos` added: those it does not hold yet, after its
// own. Null when it holds them all; `overLimit` when they would take it past
// `limit`, which leaves it as it is.
export function withAdded(selected, photos, limit) {
  const ids = new Set(selected.map((photo) => photo.photoId))
  const fresh = photos.filter((photo) => !ids.has(photo.photoId))
  if (fresh.length === 0) return null
  if (selected.length + fresh.length > limit) return { overLimit: true }
  return { selected: [...selected, ...fresh] }
}

const toggled = (set, id) => {
  const next = new Set(set)
  if (next.has(id)) next.delete(id)
  else next.add(id)
  return next
}

const withChecked = (state, pane, set) => ({ ...state, checked: { ...state.checked, [pane]: set } })

// The selection once the photos checked in it are let go.
export const withoutChecked = (state) => state.selected.filter((photo) => !state.checked[SELECTED].has(photo.photoId))

export function selectionReducer(state, action) {
  switch (action.type) {
    // The selection as the native side keeps it: shown and saved.
    case 'loaded':
      return { ...state, selected: action.photos, saved: action.photos }
    // The selection withAdded made: the available pane's checks are spent.
    case 'added':
      return withChecked({ ...state, selected: action.selected }, AVAILABLE, new Set())
    case 'removed':
      return { ...state, selected: state.selected.filter((photo) => photo.photoId !== action.photoId) }
    case 'toggled':
      return withChecked(state, action.pane, toggled(state.checked[action.pane], action.photoId))
    // Every photo of the available pane checked, or none once all are.
    case 'availableAllToggled': {
      const checked = state.checked[AVAILABLE]
      const all = action.photos.filter((photo) => checked.has(photo.photoId)).length === action.photos.length
      return withChecked(state, AVAILABLE, all ? new Set() : new Set(action.photos.map((photo) => photo.photoId)))
    }
    // The selection withoutChecked made, its checks spent.
    case 'checkedLetGo':
      return withChecked({ ...state, selected: action.selected }, SELECTED, new Set())
    case 'saved':
      return { ...state, saved: action.photos }
    default:
      return state
  }
}

// Photo ids per group in selection order, for one save per group.
export function selectionByGroup(photos) {
  const groups = new Map()
  for (const photo of photos) {
    if (!groups.has(photo.groupId)) groups.set(photo.groupId, [])
    groups.get(photo.groupId).push(photo.photoId)
  }
  return groups
}

// What saving `next` over `saved` sends: one save for each group either
// holds, the groups of `saved` first, each allowed to shrink only when it
// holds fewer photos than it did; then the photos let go, whose wallpaper
// state is cleared.
export function selectionSaves(saved, next) {
  const before = selectionByGroup(saved)
  const after = selectionByGroup(next)
  const groups = [...new Set([...before.keys(), ...after.keys()])].map((groupId) => {
    const photoIds = after.get(groupId) ?? []
    return { groupId, photoIds, allowShrink: photoIds.length < (before.get(groupId)?.length ?? 0) }
  })
  const keep = new Set(next.map((photo) => photo.photoId))
  const removed = saved.map((photo) => photo.photoId).filter((id) => !keep.has(id))
  return { groups, removed }
}

// Sends the saves one after another, the clearing last; the first failure
// stops the rest.
export async function saveSelection(saved, next, { saveGroup, clearWallpaper }) {
  const { groups, removed } = selectionSaves(saved, next)
  for (const { groupId, photoIds, allowShrink } of groups) await saveGroup(groupId, photoIds, allowShrink)
  if (removed.length > 0) await clearWallpaper(removed)
}
