// The content size of an element: measured as soon as it is laid out, before
// the first paint, then kept current by a resize observer.
import { useLayoutEffect, useState } from 'react'

function contentSize(element) {
  const style = getComputedStyle(element)
  const number = (value) => Number.parseFloat(value) || 0
  return {
    width: Math.max(element.clientWidth - number(style.paddingLeft) - number(style.paddingRight), 0),
    height: Math.max(element.clientHeight - number(style.paddingTop) - number(style.paddingBottom), 0),
  }
}

export function useElementSize(ref) {
  const [size, setSize] = useState({ width: 0, height: 0 })
  useLayoutEffect(() => {
    const element = ref.current
    if (!element) return undefined
    const update = (box) =>
      setSize((old) => (old.width === box.width && old.height === box.height ? old : box))
    // A sheet drawn before the observer's first report would show at a size
    // of its own for as long as that report takes.
    update(contentSize(element))
    if (typeof ResizeObserver === 'undefined') return undefined
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect
      if (box) update({ width: box.width, height: box.height })
    })
    observer.observe(element)
    return () => observer.disconnect()
  }, [ref])
  return size
}
