// The session: the state the native side sends (the payload), whether the first
// one has arrived, the account screens and the version. Command
// replies replace the payload whole; pushed payloads do too, except that a
// group choice still being saved stays on screen over them. A reply and a push
// can arrive in the other order than the native side took them: each payload
// carries the number of its snapshot, and one older than the shown payload
// changes nothing.
import { createContext, useCallback, useContext, useEffect, useEffectEvent, useMemo, useReducer, useRef, useState } from 'react'
import { invoke } from '../api/bridge.js'
import * as api from '../api/commands.js'
import { logIgnored } from '../api/ignored.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { defaultBootstrap } from './defaultBootstrap.js'
import { useDialogs } from './dialogs.jsx'
import { currentView } from './views.js'

// Page failures raised inside the page (the desktop-only error) carry their own
// message; command failures do not.
export const pageMessage = (failure) => (failure instanceof Error ? failure.message : null)

const initialSession = {
  payload: defaultBootstrap,
  loading: true,
  authScreen: 'login',
  authOverride: null,
  // The enabledGroupIds of a group choice whose save has not answered yet.
  pendingChoice: null,
  appVersion: '',
}

// A reply without a payload object (a command the native side does not know
// yet answers null) leaves the state as it is.
const isPayload = (value) => value !== null && typeof value === 'object'

const snapshotNumber = (payload) => (Number.isSafeInteger(payload?.snapshotNumber) ? payload.snapshotNumber : null)

// Whether `incoming` was taken before the payload shown. One without a number
// (the page's own default, an older native side) cannot be ordered and is
// taken, as is anything while the page shows no number yet.
export function isOlderSnapshot(incoming, shown) {
  const next = snapshotNumber(incoming)
  const current = snapshotNumber(shown)
  return next !== null && current !== null && next < current
}

// The handed state's text with the number the start's own query answered, so
// that the same state taken again compares equal.
function sameStateAs(reply, start) {
  const renumbered = isPayload(reply) && 'snapshotNumber' in reply ? { ...reply, snapshotNumber: start.session.payload.snapshotNumber } : reply
  return JSON.stringify(renumbered) === start.payloadText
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

// The state the shell hands over with the page when it has one in memory (the
// window shown again after its page was let go): the first paint is then the
// dashboard as it was, its photo tiles too, with no round trip before it. The
// text of its payload tells the start's own query, which still runs, whether
// anything changed; the photos panel does the same with its lists.
export function handedStart(start = globalThis.window?.__TOVANEL_START__) {
  if (!start || !isPayload(start.payload)) return null
  return {
    session: {
      ...initialSession,
      payload: withoutInlinedCovers(start.payload),
      loading: false,
      appVersion: typeof start.version === 'string' ? start.version : '',
    },
    handedPhotos: handedPhotoLists(start.photos),
    payloadText: JSON.stringify(start.payload),
  }
}

function sessionReducer(state, action) {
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
    case 'authScreen':
      return { ...state, authScreen: action.screen }
    case 'signupStarted':
      return { ...state, authScreen: 'signup', authOverride: 'login' }
    case 'authDone':
      return { ...state, authOverride: null }
    case 'signedUp':
      return { ...sessionReducer(state, { type: 'replaced', payload: action.payload }), authScreen: 'login', authOverride: null }
    case 'version':
      return action.version === state.appVersion ? state : { ...state, appVersion: action.version }
    default:
      return state
  }
}

const SessionContext = createContext(null)

export function SessionProvider({ children }) {
  const t = useTranslate()
  const { showMessage, raiseError } = useDialogs()
  const [start] = useState(handedStart)
  const [state, dispatch] = useReducer(sessionReducer, start?.session ?? initialSession)
  // The photo lists handed over with the state, until the photos panel has
  // started from them. Taking them draws nothing again: that would come
  // between the page's first draw and its first paint.
  const handed = useRef(start?.handedPhotos ?? null)

  useNativeEvent('bootstrap_updated', (pushed) => dispatch({ type: 'pushed', payload: pushed }))

  const startFailed = useEffectEvent((failure) => {
    showMessage({ type: 'error', title: t('msgType.error'), text: pageMessage(failure) ?? t('app.bootstrapError') })
    dispatch({ type: 'loaded', payload: defaultBootstrap })
  })

  // Start: the version and the first state, once per mount.
  useEffect(() => {
    let live = true
    invoke('plugin:app|version').then(
      (version) => live && dispatch({ type: 'version', version: typeof version === 'string' ? version : '' }),
      (failure) => {
        logIgnored('the version query', failure)
        if (live) dispatch({ type: 'version', version: '' })
      },
    )
    api.getBootstrap().then(
      (reply) => {
        // The handed state, unchanged since: nothing to draw again.
        if (!live || (start && sameStateAs(reply, start))) return
        dispatch({ type: 'loaded', payload: reply })
      },
      (failure) => live && startFailed(failure),
    )
    return () => {
      live = false
    }
  }, [start])

  const signedIn = Boolean(state.payload.signedIn)

  const settings = state.payload.settings ?? defaultBootstrap.settings

  const operations = useMemo(
    () => ({
      replacePayload: (payload) => dispatch({ type: 'replaced', payload }),
      editPayload: (edit) => dispatch({ type: 'edited', edit }),
      setPendingChoice: (choice) => dispatch({ type: 'choicePending', choice }),
      showAuthScreen: (screen) => dispatch({ type: 'authScreen', screen }),
      startSignup: () => dispatch({ type: 'signupStarted' }),
      leaveAccountView: () => dispatch({ type: 'authDone' }),
      signedUp: (payload) => dispatch({ type: 'signedUp', payload }),
      handedPhotosTaken: () => {
        handed.current = null
      },
    }),
    [],
  )

  const screensaverWasOn = settings.screensaverEnabled === true
  const editSettings = useCallback(
    async (next) => {
      const switchesScreensaverOn = next.screensaverEnabled === true && !screensaverWasOn
      dispatch({ type: 'edited', edit: (payload) => ({ ...payload, settings: next }) })
      try {
        dispatch({ type: 'replaced', payload: await api.saveSettings(next) })
        if (switchesScreensaverOn) {
          const photos = await api.loadAllSelectedPhotos()
          if (!Array.isArray(photos) || photos.length === 0) {
            showMessage({ type: 'info', title: t('app.screensaverNoImageTitle'), text: t('app.screensaverNoImageMsg') })
          }
        }
      } catch (failure) {
        raiseError(failure)
      }
    },
    [screensaverWasOn, t, showMessage, raiseError],
  )

  const value = useMemo(
    () => ({
      ...state,
      ...operations,
      // Read as each consumer draws, so that a panel made after the first
      // finds them taken.
      get handedPhotos() {
        return handed.current
      },
      signedIn,
      settings,
      termsAccepted: settings.termsAcceptedVersion === TERMS_VERSION,
      view: currentView(state),
      editSettings,
    }),
    [state, operations, signedIn, settings, editSettings],
  )
  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>
}

export function useSession() {
  const value = useContext(SessionContext)
  if (value === null) throw new Error('useSession needs a SessionProvider')
  return value
}
