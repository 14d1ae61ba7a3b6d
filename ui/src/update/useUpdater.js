import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { Channel, invoke, parseCommandError } from '../api/bridge.js'

// The shell's updater operations; tests hand in their own.
export const shellUpdater = {
  check: () => invoke('plugin:updater|check'),
  downloadAndInstall: (update, onMessage) => {
    const channel = new Channel(onMessage)
    return invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel }).finally(
      () => channel.close(),
    )
  },
  restart: () => invoke('plugin:process|restart'),
}

// A failure the shell reports as its own text becomes one of the page's update
// codes, so that the dialog shows it in the page's language; the shell's text
// stays as the parameter.
export function asUpdateError(code, failure) {
  if (parseCommandError(failure).code !== 'UNKNOWN') return failure
  const error = failure instanceof Error ? failure.message : String(failure ?? '')
  return JSON.stringify({ code, params: { error } })
}

export function useUpdater(shell = shellUpdater) {
  const [state, setState] = useState({ phase: 'idle' })
  const shellRef = useRef(shell)
  useLayoutEffect(() => {
    shellRef.current = shell
  })

  // Resolves with the update, null when there is none, and undefined when the
  // check failed.
  const runCheck = useCallback(async (silent = false) => {
    setState({ phase: 'checking' })
    try {
      const update = await shellRef.current.check()
      if (update) {
        setState({ phase: 'available', update })
        return update
      }
      setState({ phase: 'upToDate' })
      return null
    } catch (failure) {
      setState(
        silent ? { phase: 'idle' } : { phase: 'error', errorValue: asUpdateError('UPDATE_CHECK_FAILED', failure) },
      )
      return undefined
    }
  }, [])

  const downloadAndInstall = useCallback(async (update) => {
    setState({ phase: 'downloading', update, downloaded: 0, total: 0 })
    const onMessage = (message) => {
      const data = message?.data ?? {}
      if (message?.event === 'Started') {
        setState({ phase: 'downloading', update, downloaded: 0, total: Number(data.contentLength) || 0 })
      } else if (message?.event === 'Progress') {
        setState((current) =>
          current.phase === 'downloading'
            ? { ...current, downloaded: current.downloaded + (Number(data.chunkLength) || 0) }
            : current,
        )
      } else if (message?.event === 'Finished') {
        setState({ phase: 'installing', update })
      }
    }
    try {
      await shellRef.current.downloadAndInstall(update, onMessage)
    } catch (failure) {
      setState({ phase: 'error', errorValue: asUpdateError('UPDATE_DOWNLOAD_FAILED', failure) })
      return
    }
    try {
      await shellRef.current.restart()
    } catch (failure) {
      setState({ phase: 'error', errorValue: asUpdateError('UPDATE_INSTALL_FAILED', failure) })
    }
  }, [])

  const reset = useCallback(() => setState({ phase: 'idle' }), [])

  return useMemo(() => ({ state, runCheck, downloadAndInstall, reset }), [state, runCheck, downloadAndInstall, reset])
}
