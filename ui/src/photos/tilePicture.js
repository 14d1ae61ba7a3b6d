import { toAssetUrl } from '../api/assetUrl.js'

// The grid's widest tile in CSS pixels: its columns are at least 116 px wide
// with 8 px between them (mainWindow.css), so one more column fits before a
// tile reaches 240.
const WIDEST_TILE = 240
// The thumbnails' own size: a tile asking as much gains nothing.
const THUMBNAIL_BOX = 512

// The address of a tile's picture, asked to cover the widest tile in device
// pixels: the shell serves a thumbnail larger than that reduced, so the page
// decodes and keeps a fraction of its pixels. Null as toAssetUrl gives it.
export function tilePictureAddress(path, pixelRatio = window.devicePixelRatio || 1) {
  const address = toAssetUrl(path)
  const side = Math.ceil(WIDEST_TILE * pixelRatio)
  return address && side < THUMBNAIL_BOX ? `${address}?fit=${side}` : address
}
