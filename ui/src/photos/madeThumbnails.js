import { useState } from 'react'
import { useNativeEvent } from '../api/useNativeEvent.js'

// The thumbnails made on this computer since the page started, by photo id.
// A list taken before a folder's thumbnails were made still names the
// original as its thumbnail, which the webview cannot draw for a HEIC photo.
export function useMadeThumbnails() {
  const [made, setMade] = useState({})
  useNativeEvent('thumbnail-ready', (event) => {
    if (event?.photoId && event.thumbnailPath) {
      setMade((current) => ({ ...current, [event.photoId]: event.thumbnailPath }))
    }
  })
  return made
}

// `photos` with each thumbnail made since the list came in place of the one
// it names; the same records where nothing was made.
export function withMadeThumbnails(photos, made) {
  return photos.map((photo) => {
    const path = photo ? made[photo.photoId] : undefined
    return path && path !== photo.localThumbnailPath ? { ...photo, localThumbnailPath: path } : photo
  })
}
