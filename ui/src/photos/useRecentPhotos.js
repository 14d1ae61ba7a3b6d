// The photos panel's page of recent photos from the chosen groups, as a hook:
// the page asked for, what it holds, and whether it is on its way. A change of
// groups starts again from the first page; failures go to `showProblem`.
import { useEffect, useRef, useState } from 'react'
import { loadRecentPhotos } from '../api/commands.js'

export const PAGE_SIZE = 50

// The first page handed over with the page, when handed for these groups.
function handedPage(handed, groupKey) {
  return handed?.recent && JSON.stringify(handed.recent.selectedGroupIds) === groupKey ? handed.recent.page : null
}

// `groupKey`: the chosen group ids as JSON. A page handed over is drawn at
// once; it is still asked for, and an answer that says the same draws nothing
// again.
// `refreshSignal`: each new value asks for the page shown again (a rescanned
// folder, new gallery groups).
export function useRecentPhotos({ handedLists, groupKey, refreshSignal, showProblem }) {
  const [handed] = useState(() => handedPage(handedLists, groupKey))
  const handedText = useRef(handed ? { key: `1 ${groupKey}`, text: JSON.stringify(handed) } : null)
  const [page, setPage] = useState(1)
  const [available, setAvailable] = useState(() => ({
    photos: handed?.photos ?? [],
    totalCount: handed?.totalCount ?? 0,
  }))
  const [loading, setLoading] = useState(handed === null)

  useEffect(() => {
    setPage(1)
  }, [groupKey])

  useEffect(() => {
    let live = true
    const first = handedText.current
    const unchanged = first?.key === `${page} ${groupKey}` ? first.text : null
    if (unchanged === null) setLoading(true)
    loadRecentPhotos(page, PAGE_SIZE, JSON.parse(groupKey))
      .then(
        (reply) => {
          if (!live) return
          handedText.current = null
          if (JSON.stringify(reply) === unchanged) return
          setAvailable({ photos: reply?.photos ?? [], totalCount: reply?.totalCount ?? 0 })
        },
        (failure) => live && showProblem(failure),
      )
      .finally(() => live && setLoading(false))
    return () => {
      live = false
    }
  }, [page, groupKey, refreshSignal, showProblem])

  const totalPages = Math.max(1, Math.ceil(available.totalCount / PAGE_SIZE))
  return {
    page,
    setPage,
    photos: available.photos,
    totalCount: available.totalCount,
    totalPages,
    // The place of the page's photos in the whole list, from 1.
    first: (page - 1) * PAGE_SIZE + 1,
    last: Math.min(page * PAGE_SIZE, available.totalCount),
    loading,
  }
}
