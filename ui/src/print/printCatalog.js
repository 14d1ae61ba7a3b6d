// What Print Studio offers and how it previews it: papers, frames, filters and
// border colours, in the order the page lists them. The ids are the ones the
// native renderer reads; they are compared exactly.

export const PAPER_SIZES = Object.freeze([
  {
    id: 'kg',
    shortMm: 102,
    longMm: 152,
    inches: ['4', '6'],
    minSourceSide: 1000,
    margins: { topMm: 1, rightMm: 5, bottomMm: 1, leftMm: 2 },
  },
  {
    id: '2l',
    shortMm: 127,
    longMm: 178,
    inches: ['5', '7'],
    minSourceSide: 1200,
    margins: { topMm: 2.5, rightMm: 2.5, bottomMm: 2.5, leftMm: 3.5 },
  },
  {
    id: 'a4',
    shortMm: 210,
    longMm: 297,
    inches: ['8.27', '11.69'],
    minSourceSide: 2000,
    margins: { topMm: 3, rightMm: 3, bottomMm: 3, leftMm: 3 },
  },
  {
    id: 'l',
    shortMm: 89,
    longMm: 127,
    inches: ['3.5', '5'],
    minSourceSide: 800,
    margins: { topMm: 3, rightMm: 3, bottomMm: 3, leftMm: 5 },
  },
  {
    id: 'square',
    shortMm: 127,
    longMm: 127,
    inches: ['5', '5'],
    minSourceSide: 1200,
    margins: { topMm: 3, rightMm: 3, bottomMm: 3, leftMm: 3 },
  },
])

// An id outside the list is a postcard sheet on the native side.
export function paperById(id) {
  return PAPER_SIZES.find((paper) => paper.id === id) ?? PAPER_SIZES[0]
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

export const FRAME_CATEGORIES = Object.freeze(['classic', 'film', 'seasonal', 'creative'])

export const FRAMES = Object.freeze([
  { id: 'classic', category: 'classic' },
  { id: 'museum', category: 'classic' },
  { id: 'modern', category: 'classic' },
  { id: 'minimal', category: 'classic' },
  { id: 'polaroid', category: 'film' },
  { id: 'film_strip', category: 'film' },
  { id: 'kraft', category: 'film' },
  { id: 'spring', category: 'seasonal' },
  { id: 'autumn', category: 'seasonal' },
  { id: 'winter', category: 'seasonal' },
  { id: 'double_mat', category: 'classic' },
  { id: 'gold_ornate', category: 'classic' },
  { id: 'silver', category: 'classic' },
  { id: 'wood', category: 'classic' },
  { id: 'vintage_paper', category: 'film' },
  { id: 'summer', category: 'seasonal' },
  { id: 'watercolor', category: 'creative' },
  { id: 'glass', category: 'creative' },
  { id: 'neon', category: 'creative' },
  { id: 'rainbow', category: 'creative' },
  { id: 'lace', category: 'creative' },
  { id: 'blueprint', category: 'creative' },
])

export const SEASON_FRAMES = Object.freeze(['spring', 'summer', 'autumn', 'winter'])

export const FILTERS = Object.freeze([
  { id: 'none', chain: 'none' },
  { id: 'bw', chain: 'grayscale(1) contrast(1.05)' },
  { id: 'bw_drama', chain: 'grayscale(1) contrast(1.35) brightness(1.05)' },
  { id: 'vintage', chain: 'sepia(0.65) brightness(1.08) contrast(0.92)' },
  { id: 'portra', chain: 'contrast(1.05) brightness(1.05) saturate(0.88) hue-rotate(5deg)' },
  { id: 'kodak_gold', chain: 'contrast(1.1) brightness(1.08) saturate(1.15) hue-rotate(10deg)' },
  { id: 'fuji_pro', chain: 'contrast(0.97) brightness(1.05) saturate(0.82) hue-rotate(-5deg)' },
  { id: 'velvia', chain: 'contrast(1.2) saturate(1.45) brightness(0.97) hue-rotate(-5deg)' },
  { id: 'airy', chain: 'brightness(1.18) saturate(0.72) contrast(0.88)' },
  { id: 'moody', chain: 'brightness(0.85) contrast(1.28) saturate(1.08)' },
  { id: 'dramatic', chain: 'contrast(1.42) brightness(0.93) saturate(1.18)' },
  { id: 'fade', chain: 'brightness(1.1) contrast(0.82) saturate(0.65)' },
])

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

export const PRINT_QUALITIES = Object.freeze(['draft', 'normal', 'high'])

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
