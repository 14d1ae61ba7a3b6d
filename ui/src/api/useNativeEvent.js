import { useEffect, useRef } from 'react'
import { listen } from './bridge.js'

// Hears `event` while mounted (and `enabled`); a registration or removal that
// fails is ignored, as the page cannot do anything about it.
export function useNativeEvent(event, handler, enabled = true) {
  const handlerRef = useRef(handler)
  handlerRef.current = handler
  useEffect(() => {
    if (!enabled) return undefined
    let stop = null
    let live = true
    const end = (unlisten) => unlisten().catch(() => {})
    listen(event, (message) => live && handlerRef.current(message.payload)).then(
      (unlisten) => (live ? (stop = unlisten) : end(unlisten)),
      () => {},
    )
    return () => {
      live = false
      if (stop) end(stop)
    }
  }, [event, enabled])
}
