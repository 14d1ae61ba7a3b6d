// Which account screen the main window shows: `authScreen` (sign-in or
// sign-up) and `authOverride`, which keeps the account view up over a signed-in
// payload while a guest signs up (currentView reads both).
import { payloadReducer } from './sessionPayload.js'

export function signInReducer(state, action) {
  switch (action.type) {
    case 'authScreen':
      return { ...state, authScreen: action.screen }
    case 'signupStarted':
      return { ...state, authScreen: 'signup', authOverride: 'login' }
    case 'authDone':
      return { ...state, authOverride: null }
    // The new account's payload, then back to the sign-in screen.
    case 'signedUp':
      return { ...payloadReducer(state, { type: 'replaced', payload: action.payload }), authScreen: 'login', authOverride: null }
    default:
      return state
  }
}
