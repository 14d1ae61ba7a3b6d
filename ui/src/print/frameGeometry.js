// Where a print's frame lies on the page, in the page's own pixels at 300 dpi:
// the one geometry both the native renderer and the previews draw from
// (frameGeometry.json, compiled into the program too).
//
// A frame is its pattern from the page edge inward to the photo window. A
// frame with a mat colour paints its pattern as a band `extra` pixels wide and
// the mat (the border thickness plus the inner margin) in that colour; the
// others paint their pattern up to the window. A few frames have fixed insets.
import GEOMETRY from './frameGeometry.json'
import { paperDimensions } from './printCatalog.js'

export const PAGE_DPI = GEOMETRY.dotsPerInch

// Millimetres in page pixels, rounded as the renderer rounds them; negative is 0.
export function mmToPagePx(mm) {
  const value = Number(mm)
  return Math.round((Math.max(Number.isFinite(value) ? value : 0, 0) / 25.4) * PAGE_DPI)
}

// The page in pixels as the sheet lies.
export function pageSizePx(paperSizeId, landscape) {
  const { w, h } = paperDimensions(paperSizeId, landscape)
  return { width: mmToPagePx(w), height: mmToPagePx(h) }
}

// The frame's rings in page pixels: `band` (0 without a mat), the photo
// window's `insets` from each page edge, and the mat colour (null without one).
export function frameRings(frameId, border) {
  const frame = Object.hasOwn(GEOMETRY.frames, frameId) ? GEOMETRY.frames[frameId] : { extra: 0 }
  if (frame.insets) {
    const [top, right, bottom, left] = frame.insets
    return { band: 0, insets: { top, right, bottom, left }, mat: null }
  }
  const side = mmToPagePx(border?.thicknessMm) + mmToPagePx(border?.innerMarginMm) + frame.extra
  const insets = { top: side, right: side, bottom: side, left: side }
  return frame.mat ? { band: frame.extra, insets, mat: frame.mat } : { band: 0, insets, mat: null }
}

// The side of a season sticker in page pixels: a twelfth of the page's shorter
// side, at most 240, as the renderer makes it.
export function stickerSizePx(page) {
  return Math.min(Math.floor(Math.min(page.width, page.height) / 12), 240)
}

// Where the printer puts the page on a sheet of `w` x `h` mm with `margins`
// (each at least 1 mm): the page's proportions kept inside the printable
// area and centred in it, in millimetres from the sheet's top-left corner.
export function placePage(w, h, margins, page) {
  const printableWidth = Math.max(w - margins.leftMm - margins.rightMm, 1)
  const printableHeight = Math.max(h - margins.topMm - margins.bottomMm, 1)
  const a = page.width / page.height
  const b = printableWidth / printableHeight
  let width = printableWidth
  let height = printableHeight
  if (Math.abs(a - b) >= 0.001) {
    if (a > b) height = printableWidth / a
    else width = a * printableHeight
  }
  return {
    left: margins.leftMm + (printableWidth - width) / 2,
    top: margins.topMm + (printableHeight - height) / 2,
    width,
    height,
  }
}
