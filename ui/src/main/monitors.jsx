// The monitors the native side reports, following the sign-in: signed out,
// none; signed in, the list `load_monitor_summaries` answers (one that comes
// after the sign-in changed again is dropped). Kept apart from the session:
// only the settings show them, and the list arrives just after a page's first
// paint, when drawing the whole dashboard again would hold it up.
import { createContext, useContext, useEffect, useEffectEvent, useState } from 'react'
import * as api from '../api/commands.js'
import { useDialogs } from './dialogs.jsx'
import { useSession } from './session.jsx'

const NONE = []
const MonitorsContext = createContext(NONE)

export function MonitorsProvider({ children }) {
  const { signedIn } = useSession()
  const { raiseError } = useDialogs()
  const [answered, setAnswered] = useState(NONE)
  // Its text follows the language; the list does not, and is not asked again.
  const failed = useEffectEvent((failure) => raiseError(failure))
  useEffect(() => {
    if (!signedIn) return undefined
    let live = true
    api.loadMonitorSummaries().then(
      (list) => live && setAnswered(Array.isArray(list) ? list : []),
      (failure) => live && failed(failure),
    )
    return () => {
      live = false
      // A later sign-in starts from none, as a signed-out page shows none.
      setAnswered(NONE)
    }
  }, [signedIn])
  return <MonitorsContext.Provider value={signedIn ? answered : NONE}>{children}</MonitorsContext.Provider>
}

export const useMonitorSummaries = () => useContext(MonitorsContext)
