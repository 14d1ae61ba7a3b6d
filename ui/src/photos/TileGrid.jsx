import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from 'react'
import { tileWindow } from './tileWindow.js'

// Drawn while the grid has no layout to measure (a page got ready in a hidden
// window, or no layout engine at all): enough tiles for a first screen.
export const UNMEASURED_TILES = 60
// Rows drawn beyond the viewport, above and below, as a share of its height.
const MARGIN = 0.5

// The grid's columns and row pitch as the style sheet lays them out, and where
// its top is on screen; null while it has no layout.
function measureGrid(list) {
  const style = getComputedStyle(list)
  const tracks = String(style.gridTemplateColumns ?? '')
    .split(' ')
    .map(Number.parseFloat)
    .filter((width) => width > 0)
  if (tracks.length === 0) return null
  const tile = list.firstElementChild?.getBoundingClientRect().height || tracks[0]
  const viewport = window.innerHeight
  return {
    columns: tracks.length,
    pitch: tile + (Number.parseFloat(style.rowGap) || 0),
    top: list.getBoundingClientRect().top,
    viewport,
    margin: viewport * MARGIN,
  }
}

const sameWindow = (a, b) =>
  a !== null && a.first === b.first && a.end === b.end && a.padTop === b.padTop && a.padBottom === b.padBottom

// A grid of photo tiles that draws only the rows on screen and a margin
// around them, so a long selection costs what a screenful does. Scrolling,
// a resize or anything above the grid changing size draws the rows that come
// into view; the tile with the keyboard focus stays drawn wherever it is.
// `renderTile(item, index)` gives the tile's list item, which carries its
// index in `data-index`.
export function TileGrid({ items, renderTile }) {
  const list = useRef(null)
  const focused = useRef(-1)
  const [shown, setShown] = useState(null)

  const update = useEffectEvent(() => {
    const element = list.current
    if (!element) return
    const layout = measureGrid(element)
    const next = layout
      ? tileWindow({ count: items.length, ...layout, keep: focused.current })
      : { first: 0, end: Math.min(items.length, UNMEASURED_TILES), padTop: 0, padBottom: 0 }
    setShown((current) => (sameWindow(current, next) ? current : next))
  })

  // Before every paint: the items or what is above the grid may have changed.
  useLayoutEffect(() => update())

  useEffect(() => {
    let frame = 0
    const schedule = () => {
      if (frame === 0) {
        frame = requestAnimationFrame(() => {
          frame = 0
          update()
        })
      }
    }
    // Scroll events do not bubble; a capturing listener hears any scroller's.
    window.addEventListener('scroll', schedule, { capture: true, passive: true })
    window.addEventListener('resize', schedule)
    let observer = null
    if (typeof ResizeObserver === 'function') {
      // Whatever grows or shrinks above the grid resizes one of its ancestors.
      observer = new ResizeObserver(schedule)
      for (let node = list.current; node && node !== document.body; node = node.parentElement) observer.observe(node)
    }
    return () => {
      window.removeEventListener('scroll', schedule, { capture: true })
      window.removeEventListener('resize', schedule)
      observer?.disconnect()
      if (frame !== 0) cancelAnimationFrame(frame)
    }
  }, [])

  const range = shown ?? { first: 0, end: 0, padTop: 0, padBottom: 0 }
  return (
    <ul
      ref={list}
      className="photo-grid"
      style={{ paddingTop: range.padTop, paddingBottom: range.padBottom }}
      onFocus={(event) => {
        const index = Number(event.target.closest?.('[data-index]')?.dataset.index)
        focused.current = Number.isInteger(index) ? index : -1
      }}
      onBlur={(event) => {
        if (!list.current?.contains(event.relatedTarget)) focused.current = -1
      }}
    >
      {items.slice(range.first, range.end).map((item, offset) => renderTile(item, range.first + offset))}
    </ul>
  )
}
