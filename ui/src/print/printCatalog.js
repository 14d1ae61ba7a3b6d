// What Print Studio offers and how it previews it: papers, frames, filters and
// border colours, in the order the page lists them. The ids are the ones the
// native renderer reads; they are compared exactly. Papers, frames, filters and
// qualities come from printCatalog.json, which the program is built from too.
import CATALOG from './printCatalog.json' with { type: 'json' }

export const PAPER_SIZES = Object.freeze(
  CATALOG.papers.map(({ printerPaperCode: _code, printerMediaType: _type, ...paper }) => paper),
)

// An id outside the list has the sides of the catalogue's stand-in paper, as
// on the native side.
const UNKNOWN_PAPER = PAPER_SIZES.find((paper) => paper.id === CATALOG.unknownPaper.sidesOf)

export function paperById(id) {
  return PAPER_SIZES.find((paper) => paper.id === id) ?? UNKNOWN_PAPER
}

export function defaultMargins(paperId) {
  return { ...paperById(paperId).margins }
}

// Width and height in millimetres as the sheet lies.
export function paperDimensions(paperId, landscape) {
  const { shortMm, longMm } = paperById(paperId)
  return landscape ? { w: longMm, h: shortMm } : { w: shortMm, h: longMm }
}

// "4×6" · 102×152mm": inches, then millimetres, both portrait.
export function dimensionsLine(paper) {
  const [short, long] = paper.inches
  return `${short}×${long}" · ${paper.shortMm}×${paper.longMm}mm`
}

// True when the photo's smaller side is below what the paper needs; never
// when the photo's size is unknown.
export function lowResolution(photo, paper) {
  const width = photo?.metadata?.width
  const height = photo?.metadata?.height
  if (!width || !height) return false
  return Math.min(width, height) < paper.minSourceSide
}

export const FRAME_CATEGORIES = Object.freeze([...CATALOG.frameCategories])

export const FRAMES = Object.freeze([...CATALOG.frames])

export const SEASON_FRAMES = Object.freeze(['spring', 'summer', 'autumn', 'winter'])

// Each filter's CSS chain, which the preview shows in place of the print's
// own pixel operation.
export const FILTERS = Object.freeze(CATALOG.filters.map(({ id, chain }) => ({ id, chain })))

// The CSS filter of a filter id; unknown ids leave the colours alone.
export function filterChain(filterId) {
  return FILTERS.find((filter) => filter.id === filterId)?.chain ?? 'none'
}

export const BORDER_SWATCHES = Object.freeze([
  '#ffffff',
  '#f5f5f0',
  '#1a1a1a',
  '#c8a87a',
  '#f4afc0',
  '#b8d8f0',
  '#d4b896',
])

export const PRINT_QUALITIES = Object.freeze([...CATALOG.printQualities])

export const CAPTION_LIMIT = 40

// The request the studio starts from, without the photo.
export function startingConfig() {
  return {
    frameId: 'classic',
    filterId: 'none',
    grainIntensity: 0,
    vignetteIntensity: 0,
    border: { thicknessMm: 3, color: '#ffffff', innerMarginMm: 2, cornerRadiusPx: 0 },
    paperSizeId: 'kg',
    caption: '',
    landscape: false,
    printSafetyMargins: { topMm: 1, rightMm: 5, bottomMm: 1, leftMm: 2 },
    printQuality: 'normal',
  }
}

// The config as it leaves the studio: the selected photo's id first.
export function withPhotoId(config, photoId) {
  return { photoId: photoId ?? '', ...config }
}

// The largest w:h box that fits the stage, its width tried first.
export function fitSheet(stageWidth, stageHeight, w, h) {
  if (!(stageWidth > 0) || !(stageHeight > 0)) return { width: 0, height: 0 }
  let width = stageWidth
  let height = (width * h) / w
  if (height > stageHeight) {
    height = stageHeight
    width = (stageHeight * w) / h
  }
  return { width, height }
}
