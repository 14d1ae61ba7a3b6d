// What the native side is doing for the user: the running synchronisation and
// wallpaper job, as their progress events tell, and the two ways the page
// starts a wallpaper change (by hand, after a confirmation, and from the
// gallery wizard).
import { createContext, useContext, useMemo, useReducer } from 'react'
import { errorText } from '../api/bridge.js'
import * as api from '../api/commands.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { useDialogs } from './dialogs.jsx'
import { isRunning } from './progress.js'
import { useSession } from './session.jsx'

const ended = (event) => event?.phase === 'completed' || event?.phase === 'failed'

function statusReducer(state, action) {
  switch (action.type) {
    case 'sync':
      return { ...state, sync: ended(action.progress) ? null : action.progress }
    case 'wallpaper':
      return { ...state, wallpaper: action.progress }
    case 'pushed':
      return action.payload?.syncStatus === 'syncing' ? state : { ...state, sync: null }
    default:
      return state
  }
}

const StatusContext = createContext(null)

export function WallpaperStatusProvider({ children }) {
  const [state, dispatch] = useReducer(statusReducer, { sync: null, wallpaper: null })
  useNativeEvent('sync-progress', (progress) => dispatch({ type: 'sync', progress }))
  useNativeEvent('wallpaper-progress', (progress) => dispatch({ type: 'wallpaper', progress }))
  useNativeEvent('bootstrap_updated', (payload) => dispatch({ type: 'pushed', payload }))
  const value = useMemo(
    () => ({
      syncProgress: state.sync,
      wallpaperProgress: state.wallpaper,
      busy: isRunning(state.sync) || isRunning(state.wallpaper),
      setSyncProgress: (progress) => dispatch({ type: 'sync', progress }),
      setWallpaperProgress: (progress) => dispatch({ type: 'wallpaper', progress }),
    }),
    [state],
  )
  return <StatusContext.Provider value={value}>{children}</StatusContext.Provider>
}

export function useWallpaperStatus() {
  const value = useContext(StatusContext)
  if (value === null) throw new Error('useWallpaperStatus needs a WallpaperStatusProvider')
  return value
}

// The wallpaper changes the dashboard offers.
export function useWallpaperChange() {
  const t = useTranslate()
  const { replacePayload } = useSession()
  const { confirm, showMessage, raiseError, expandPanels } = useDialogs()
  const { setSyncProgress, setWallpaperProgress } = useWallpaperStatus()

  const showResult = (result) => {
    replacePayload(result.bootstrap)
    const skipped = Array.isArray(result.skippedImages) ? result.skippedImages : []
    if (skipped.length > 0) {
      showMessage({
        type: 'warning',
        title: t('app.wallpaperPartialTitle'),
        text: t('app.wallpaperSkippedMsg', { count: skipped.length, files: skipped.join(', ') }),
      })
    } else {
      showMessage({ type: 'success', title: t('app.wallpaperChanged') })
    }
  }

  const changeNow = () =>
    confirm(t('app.changeWallpaperTitle'), t('app.changeWallpaperMsg'), 'default', async () => {
      expandPanels()
      setWallpaperProgress({
        phase: 'prepare',
        current: 0,
        total: 6,
        message: t('app.wallpaperPreparing'),
        detail: t('app.wallpaperPreparingDetail'),
      })
      try {
        showResult(await api.setWallpaper())
      } catch (failure) {
        showMessage({ type: 'error', title: t('app.wallpaperFailedTitle'), text: errorText(t, failure) })
      } finally {
        setWallpaperProgress(null)
        setSyncProgress(null)
      }
    })

  const applyFromGallery = async () => {
    expandPanels()
    try {
      showResult(await api.setWallpaper())
    } catch (failure) {
      raiseError(failure)
    } finally {
      setWallpaperProgress(null)
    }
  }

  return { changeNow, applyFromGallery }
}
