import { useEffect, useEffectEvent } from 'react'
import { listen } from './bridge.js'
import { ignoreFailure } from './ignored.js'

// Hears `event` while mounted (and `enabled`), calling `handler` with each
// event's payload; a registration or removal that fails is only logged, as the
// page cannot do anything about it.
export function useNativeEvent(event, handler, enabled = true) {
  const onEvent = useEffectEvent((payload) => handler(payload))
  useEffect(() => {
    if (!enabled) return undefined
    let stop = null
    let live = true
    const end = (unlisten) => unlisten().catch(ignoreFailure(`stop listening to ${event}`))
    listen(event, (message) => live && onEvent(message?.payload)).then(
      (unlisten) => (live ? (stop = unlisten) : end(unlisten)),
      ignoreFailure(`listening to ${event}`),
    )
    return () => {
      live = false
      if (stop) end(stop)
    }
  }, [event, enabled])
}
