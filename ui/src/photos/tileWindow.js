// Which tiles of a grid of equal rows to draw: the rows that cross the
// viewport, widened by `margin` pixels above and below, and the row of `keep`
// (the tile holding the keyboard focus) wherever it is. `top` is the grid's
// top edge in viewport coordinates; `pitch` a row's height plus the gap below
// it. The rows left out are stood in for by padding of their height, so the
// grid is as tall as if every tile were there.
export function tileWindow({ count, columns, pitch, top, viewport, margin, keep = -1 }) {
  if (count <= 0 || columns <= 0 || pitch <= 0) return { first: 0, end: 0, padTop: 0, padBottom: 0 }
  const rows = Math.ceil(count / columns)
  const clampRow = (row) => Math.min(rows - 1, Math.max(0, row))
  let firstRow = clampRow(Math.floor((-top - margin) / pitch))
  let lastRow = clampRow(Math.floor((viewport - top + margin) / pitch))
  if (keep >= 0 && keep < count) {
    const keepRow = Math.floor(keep / columns)
    firstRow = Math.min(firstRow, keepRow)
    lastRow = Math.max(lastRow, keepRow)
  }
  return {
    first: firstRow * columns,
    end: Math.min(count, (lastRow + 1) * columns),
    padTop: firstRow * pitch,
    padBottom: (rows - 1 - lastRow) * pitch,
  }
}
