// The state the shell hands over with the page when it has one in memory (the
// window shown again after its page was let go): the first paint is then the
// dashboard as it was, its photo tiles too, with no round trip before it. The
// text of its payload tells the start's own query, which still runs, whether
// anything changed; the photos panel does the same with its lists.
import { isPayload, withoutInlinedCovers } from './sessionPayload.js'

// The photo lists handed over, each only in the form its command answers:
// the first page of recent photos with the groups it is for, and the selection.
function handedPhotoLists(photos) {
  if (!isPayload(photos)) return null
  const recent = photos.recent
  const lists = {
    recent:
      isPayload(recent) && Array.isArray(recent.selectedGroupIds) && Array.isArray(recent.page?.photos)
        ? { selectedGroupIds: recent.selectedGroupIds, page: recent.page }
        : null,
    selected: Array.isArray(photos.selected) ? photos.selected : null,
  }
  return lists.recent || lists.selected ? lists : null
}

// What the page starts from when a state was handed over: the session's
// payload (shown at once, no longer loading) and version, the photo lists,
// and the payload's text; null when nothing was handed.
export function handedStart(start = globalThis.window?.__TOVANEL_START__) {
  if (!start || !isPayload(start.payload)) return null
  return {
    session: {
      payload: withoutInlinedCovers(start.payload),
      loading: false,
      appVersion: typeof start.version === 'string' ? start.version : '',
    },
    handedPhotos: handedPhotoLists(start.photos),
    payloadText: JSON.stringify(start.payload),
  }
}

// Whether the start's own query answered the handed state again: its text
// with the number the handed state carried, so that the same state taken again
// compares equal.
export function sameStateAs(reply, start) {
  const renumbered = isPayload(reply) && 'snapshotNumber' in reply ? { ...reply, snapshotNumber: start.session.payload.snapshotNumber } : reply
  return JSON.stringify(renumbered) === start.payloadText
}
