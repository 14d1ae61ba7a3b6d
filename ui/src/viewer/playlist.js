// The pictures the viewer steps through, read from its session.
import { logIgnored } from '../api/ignored.js'
import { viewerGetSession, viewerListFolderImages } from '../api/viewer.js'

// Resolves with {playlist, index}; rejects when the session cannot be read. A
// session of fewer than two pictures steps through the folder of its file.
export async function loadViewerPlaylist() {
  const session = await viewerGetSession()
  const current = session?.current
  if (typeof current !== 'string' || current === '') return { playlist: [], index: 0 }
  let playlist
  if (Array.isArray(session.playlist) && session.playlist.length > 1) {
    playlist = session.playlist
  } else {
    try {
      const listed = await viewerListFolderImages(current)
      playlist = Array.isArray(listed) ? listed : [current]
    } catch (failure) {
      logIgnored('listing the pictures beside the viewed one', failure)
      playlist = [current]
    }
  }
  const found = playlist.indexOf(current)
  return { playlist, index: found < 0 ? 0 : found }
}
