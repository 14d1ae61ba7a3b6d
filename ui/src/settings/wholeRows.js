import { useLayoutEffect } from 'react'

// While `enabled`, trims the height of the scrolling list `listRef` to its
// last row that fits whole, so that no row shows cut through at rest; the
// rows below are scrolled to. Follows the panel's and the rows' sizes.
export function useWholeRows(listRef, enabled) {
  useLayoutEffect(() => {
    const list = listRef.current
    if (!enabled || !list) return undefined
    const fit = () => {
      list.style.maxHeight = ''
      const room = list.clientHeight
      const top = list.getBoundingClientRect().top - list.scrollTop
      let whole = 0
      for (const row of list.children) {
        const bottom = row.getBoundingClientRect().bottom - top
        if (bottom > room + 0.5) break
        whole = bottom
      }
      // A list with no whole row at all keeps its room.
      if (whole > 0 && whole < room) list.style.maxHeight = `${Math.floor(whole)}px`
    }
    fit()
    if (typeof ResizeObserver !== 'function') return undefined
    const watch = new ResizeObserver(fit)
    watch.observe(list.parentElement)
    for (const row of list.children) watch.observe(row)
    return () => {
      watch.disconnect()
      list.style.maxHeight = ''
    }
  })
}
