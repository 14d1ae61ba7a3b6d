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

// A tile's picture: the thumbnail made since the list came (`ready`, by photo
// id), else the list's own, else its inline copy; null while there is none.
export function thumbnailOf(photo, ready) {
  const path = ready[photo.photoId] ?? photo.localThumbnailPath
  if (path) return tilePictureAddress(path)
  return photo.localThumbnailDataUrl || null
}

const viewerPath = (photo) => photo.localOriginalPath || photo.localThumbnailPath || null

// What the viewer opens for a tile of `list`: its original (or thumbnail),
// with the files of the list as the playlist; null for a photo with no file.
export function viewerRequest(photo, list) {
  const path = viewerPath(photo)
  return path ? { path, playlist: list.map(viewerPath).filter(Boolean) } : null
}
