// The session: the state the native side sends (the payload), whether the first
// one has arrived, the account screens and the version. Each subject has its
// module: the payload and its snapshot order (sessionPayload.js), the state
// handed over with the page (handedStart.js), the account screens
// (signInRouting.js), the version (appVersion.js) and the settings edit
// (settingsEdit.js); this provider puts them together.
import { createContext, useContext, useEffect, useEffectEvent, useMemo, useReducer, useRef, useState } from 'react'
import * as api from '../api/commands.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { askAppVersion, versionReducer } from './appVersion.js'
import { defaultBootstrap } from './defaultBootstrap.js'
import { useDialogs } from './dialogs.jsx'
import { handedStart, sameStateAs } from './handedStart.js'
import { payloadReducer } from './sessionPayload.js'
import { useSettingsEdit } from './settingsEdit.js'
import { signInReducer } from './signInRouting.js'
import { currentView } from './views.js'

export { withoutInlinedCovers } from './sessionPayload.js'

// Page failures raised inside the page (the desktop-only error) carry their own
// message; command failures do not.
export const pageMessage = (failure) => (failure instanceof Error ? failure.message : null)

const initialSession = {
  payload: defaultBootstrap,
  loading: true,
  authScreen: 'login',
  authOverride: null,
  pendingChoice: null,
  appVersion: '',
}

// Each action is one subject's; the others pass it through.
export function sessionReducer(state, action) {
  return [payloadReducer, signInReducer, versionReducer].reduce((next, reducer) => reducer(next, action), state)
}

const SessionContext = createContext(null)

export function SessionProvider({ children }) {
  const t = useTranslate()
  const { showMessage } = useDialogs()
  const [start] = useState(handedStart)
  const [state, dispatch] = useReducer(sessionReducer, start, (handed) =>
    handed ? { ...initialSession, ...handed.session } : initialSession,
  )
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
    askAppVersion((version) => live && dispatch({ type: 'version', version }))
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

  const editSettings = useSettingsEdit(settings, dispatch)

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
