// The photos panel's selection as a hook: loaded from the native side (again
// at each refresh signal), edited through photoSelection.js, saved group by
// group. Each change of the list is reported to `onChange`; failures go to
// `showProblem`, and a save starts with `clearProblem`.
import { useCallback, useEffect, useEffectEvent, useReducer, useRef, useState } from 'react'
import { clearWallpaperState, loadAllSelectedPhotos, saveGroupSelectedPhotos } from '../api/commands.js'
import {
  saveSelection,
  selectionReducer,
  startingSelection,
  withAdded,
  withoutChecked,
} from './photoSelection.js'

// `handed`: the list handed over with the page, drawn at once; the first
// answer is still asked for, and one that says the same draws nothing again.
export function usePhotoSelection({
  handed,
  limit,
  refreshSignal,
  onChange,
  onLimitExceeded,
  showProblem,
  clearProblem,
}) {
  const [state, dispatch] = useReducer(selectionReducer, handed, startingSelection)
  const [loading, setLoading] = useState(handed === null)
  const [saving, setSaving] = useState(false)
  const handedText = useRef(handed ? JSON.stringify(handed) : null)
  const report = useEffectEvent((photos) => onChange?.(photos))

  const load = useCallback(() => {
    let live = true
    const unchanged = handedText.current
    if (unchanged === null) setLoading(true)
    loadAllSelectedPhotos()
      .then(
        (list) => {
          if (!live) return
          handedText.current = null
          if (JSON.stringify(list) === unchanged) return
          dispatch({ type: 'loaded', photos: Array.isArray(list) ? list : [] })
        },
        (failure) => live && showProblem(failure),
      )
      .finally(() => live && setLoading(false))
    return () => {
      live = false
    }
  }, [showProblem])

  useEffect(() => load(), [load])
  useEffect(() => {
    if (refreshSignal) return load()
    return undefined
  }, [refreshSignal, load])

  useEffect(() => {
    report(state.selected)
  }, [state.selected])

  const add = (photos) => {
    const added = withAdded(state.selected, photos, limit)
    if (added?.overLimit) onLimitExceeded?.(limit)
    else if (added) dispatch({ type: 'added', selected: added.selected })
  }

  const save = async (next) => {
    setSaving(true)
    clearProblem()
    try {
      await saveSelection(state.saved, next, {
        saveGroup: saveGroupSelectedPhotos,
        clearWallpaper: clearWallpaperState,
      })
      dispatch({ type: 'saved', photos: next })
    } catch (failure) {
      showProblem(failure)
    } finally {
      setSaving(false)
    }
  }

  return {
    selected: state.selected,
    checked: state.checked,
    loading,
    saving,
    add,
    save,
    remove: (photoId) => dispatch({ type: 'removed', photoId }),
    toggle: (pane, photoId) => dispatch({ type: 'toggled', pane, photoId }),
    toggleAllAvailable: (photos) => dispatch({ type: 'availableAllToggled', photos }),
    // The checked photos let go and the rest saved.
    letCheckedGo: () => {
      const next = withoutChecked(state)
      dispatch({ type: 'checkedLetGo', selected: next })
      save(next)
    },
  }
}
