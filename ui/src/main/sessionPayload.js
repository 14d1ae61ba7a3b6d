// The payload the native side sends, in the order it took its snapshots.
// Command replies replace the payload whole; pushed payloads do too, except
// that a group choice still being saved stays on screen over them. A reply and
// a push can arrive in the other order than the native side took them: each
// payload carries the number of its snapshot, and one older than the shown
// payload changes nothing.

// A reply without a payload object (a command the native side does not know
// yet answers null) leaves the state as it is.
export const isPayload = (value) => value !== null && typeof value === 'object'

const snapshotNumber = (payload) => (Number.isSafeInteger(payload?.snapshotNumber) ? payload.snapshotNumber : null)

// Whether `incoming` was taken before the payload shown. One without a number
// (the page's own default, an older native side) cannot be ordered and is
// taken, as is anything while the page shows no number yet.
export function isOlderSnapshot(incoming, shown) {
  const next = snapshotNumber(incoming)
  const current = snapshotNumber(shown)
  return next !== null && current !== null && next < current
}

// A group cover the page can load from its file is not kept a second time as a
// data: address, which may be megabytes of text per group on every payload.
export function withoutInlinedCovers(payload) {
  if (!Array.isArray(payload?.groups) || !payload.groups.some((group) => group?.localCoverPath && group.localCoverDataUrl)) {
    return payload
  }
  return {
    ...payload,
    groups: payload.groups.map((group) =>
      group?.localCoverPath && group.localCoverDataUrl ? { ...group, localCoverDataUrl: null } : group,
    ),
  }
}

// The session's `payload`, `loading` (until the first state is in) and
// `pendingChoice` (the enabledGroupIds of a group choice whose save has not
// answered yet); other actions and members pass through unchanged.
export function payloadReducer(state, action) {
  switch (action.type) {
    case 'loaded': {
      const taken = isPayload(action.payload) && !isOlderSnapshot(action.payload, state.payload)
      return { ...state, loading: false, payload: taken ? withoutInlinedCovers(action.payload) : state.payload }
    }
    case 'replaced':
      return isPayload(action.payload) && !isOlderSnapshot(action.payload, state.payload)
        ? { ...state, payload: withoutInlinedCovers(action.payload) }
        : state
    case 'pushed': {
      if (!isPayload(action.payload) || isOlderSnapshot(action.payload, state.payload)) return state
      const choice = state.pendingChoice
      const pushed = withoutInlinedCovers(action.payload)
      const payload =
        choice === null ? pushed : { ...pushed, settings: { ...pushed.settings, enabledGroupIds: choice } }
      return { ...state, payload }
    }
    case 'edited': {
      const payload = action.edit(state.payload)
      return isPayload(payload) ? { ...state, payload } : state
    }
    case 'choicePending':
      return { ...state, pendingChoice: action.choice }
    default:
      return state
  }
}
