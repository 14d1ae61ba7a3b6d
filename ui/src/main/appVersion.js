// The program's version as the shell tells it, handed to `take`: '' when it
// gives none or the query fails (which only the console hears of).
import { invoke } from '../api/bridge.js'
import { logIgnored } from '../api/ignored.js'

export function askAppVersion(take) {
  invoke('plugin:app|version').then(
    (version) => take(typeof version === 'string' ? version : ''),
    (failure) => {
      logIgnored('the version query', failure)
      take('')
    },
  )
}

export function versionReducer(state, action) {
  if (action.type !== 'version' || action.version === state.appVersion) return state
  return { ...state, appVersion: action.version }
}
