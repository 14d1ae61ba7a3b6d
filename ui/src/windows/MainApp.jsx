import { useCallback, useEffect, useRef, useState } from 'react'
import { LoginScreen } from '../account/LoginScreen.jsx'
import { SignupScreen } from '../account/SignupScreen.jsx'
import { errorText, invoke, listen } from '../api/bridge.js'
import * as api from '../api/commands.js'
import { MessageDialog } from '../components/MessageDialog.jsx'
import { useLanguage, useTranslate } from '../i18n/LanguageProvider.jsx'
import { detectLanguage, isSupportedLanguage } from '../i18n/language.js'
import { Dashboard } from '../main/Dashboard.jsx'
import { defaultBootstrap } from '../main/defaultBootstrap.js'
import { currentView } from '../main/views.js'
import { TermsModal } from '../terms/TermsModal.jsx'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { isUpdateSnoozed, isVersionSkipped } from '../update/updateStorage.js'
import { useUpdater } from '../update/useUpdater.js'

export const GROUP_SAVE_DELAY_MS = 250
export const SILENT_CHECK_DELAY_MS = 5000
// Update phases in which nothing of a check is running or showing.
const QUIET_PHASES = new Set(['idle', 'upToDate'])

// Page failures raised inside the page (the desktop-only error) carry their own
// message; command failures do not.
const pageMessage = (failure) => (failure instanceof Error ? failure.message : null)

export function MainApp({ updaterShell }) {
  const t = useTranslate()
  const { lang, setLang } = useLanguage()
  const updater = useUpdater(updaterShell)
  const [payload, setPayloadState] = useState(defaultBootstrap)
  // A reply without a payload object (a command the native side does not know
  // yet answers null) leaves the state as it is.
  const setPayload = useCallback(
    (value) =>
      setPayloadState((current) => {
        const next = typeof value === 'function' ? value(current) : value
        return next !== null && typeof next === 'object' ? next : current
      }),
    [],
  )
  const [loading, setLoading] = useState(true)
  const [authScreen, setAuthScreen] = useState('login')
  const [authOverride, setAuthOverride] = useState(null)
  const [message, setMessage] = useState(null)
  const [confirmation, setConfirmation] = useState(null)
  const [syncProgress, setSyncProgress] = useState(null)
  const [wallpaperProgress, setWallpaperProgress] = useState(null)
  const [selectedPhotos, setSelectedPhotos] = useState([])
  const [monitors, setMonitors] = useState([])
  const [slideshowOpen, setSlideshowOpen] = useState(false)
  const [guideOpen, setGuideOpen] = useState(false)
  const [printPhotoId, setPrintPhotoId] = useState(null)
  const [printPhotoOverride, setPrintPhotoOverride] = useState(null)
  const [panelsCollapsed, setPanelsCollapsed] = useState(false)
  const [settingsDialogOpen, setSettingsDialogOpen] = useState(false)
  const [upgradeLimit, setUpgradeLimit] = useState(null)
  const [galleryWizardOpen, setGalleryWizardOpen] = useState(false)
  const [galleryPresets, setGalleryPresets] = useState(null)
  const [selectionRefresh, setSelectionRefresh] = useState(0)
  const [settingsPanelHeight, setSettingsPanelHeight] = useState(null)
  const [localActionPending, setLocalActionPending] = useState(false)
  const [appVersion, setAppVersion] = useState('')

  const heroRef = useRef(null)
  const groupSave = useRef({ timer: null, waiting: null, pendingChoice: null, issued: 0, applied: 0 })
  const marks = useRef({ silentCheck: false, guide: false, install: false })
  const silentTimer = useRef(null)
  const languageFixed = useRef(null)
  const trayTold = useRef(null)
  const updaterRef = useRef(updater)
  updaterRef.current = updater

  const signedIn = Boolean(payload.signedIn)
  const settings = payload.settings ?? defaultBootstrap.settings
  const termsAccepted = settings.termsAcceptedVersion === TERMS_VERSION
  const view = currentView({ loading, payload, authOverride })

  const raiseError = useCallback(
    (failure) => setMessage({ type: 'error', title: t('msgType.error'), text: errorText(t, failure) }),
    [t],
  )

  // Start: listeners, the version and the first state.
  useEffect(() => {
    let live = true
    const stops = []
    const hear = (event, handler) =>
      listen(event, ({ payload: value }) => live && handler(value)).then(
        (stop) => (live ? stops.push(stop) : stop().catch(() => {})),
        () => {},
      )
    hear('sync-progress', (event) =>
      setSyncProgress(event?.phase === 'completed' || event?.phase === 'failed' ? null : event),
    )
    hear('wallpaper-progress', (event) => setWallpaperProgress(event))
    hear('bootstrap_updated', (pushed) => {
      if (pushed?.syncStatus !== 'syncing') setSyncProgress(null)
      const choice = groupSave.current.pendingChoice
      if (pushed === null || typeof pushed !== 'object') return
      setPayload(
        choice === null ? pushed : { ...pushed, settings: { ...pushed.settings, enabledGroupIds: choice } },
      )
    })
    invoke('plugin:app|version').then(
      (version) => live && setAppVersion(typeof version === 'string' ? version : ''),
      () => live && setAppVersion(''),
    )
    api.getBootstrap().then(
      (reply) => {
        if (!live) return
        setPayload(reply)
        setLoading(false)
      },
      (failure) => {
        if (!live) return
        setMessage({
          type: 'error',
          title: t('msgType.error'),
          text: pageMessage(failure) ?? t('app.bootstrapError'),
        })
        setPayload(defaultBootstrap)
        setLoading(false)
      },
    )
    const save = groupSave.current
    return () => {
      live = false
      for (const stop of stops) stop().catch(() => {})
      clearTimeout(save.timer)
      save.timer = null
      save.waiting = null
    }
    // The start runs once per mount.
  }, [])

  // Gallery wizard gate.
  const galleryAccepted = Boolean(settings.galleryLicenseAccepted)
  useEffect(() => {
    if (loading || !signedIn || galleryAccepted) return undefined
    if (galleryPresets) {
      setGalleryWizardOpen(true)
      return undefined
    }
    let live = true
    api.loadGalleryPresets().then(
      (presets) => {
        if (!live) return
        setGalleryPresets(presets)
        setGalleryWizardOpen(true)
      },
      (failure) => console.error('loadGalleryPresets failed:', failure),
    )
    return () => {
      live = false
    }
  }, [loading, signedIn, galleryAccepted, galleryPresets])

  // Guide gate.
  const guideShown = Boolean(settings.guideShown)
  useEffect(() => {
    if (loading || !signedIn || !termsAccepted || !galleryAccepted || galleryWizardOpen || guideShown) return
    if (marks.current.guide) return
    marks.current.guide = true
    setGuideOpen(true)
    api.markGuideShown().then(setPayload, (failure) => console.error('markGuideShown failed:', failure))
  }, [loading, signedIn, termsAccepted, galleryAccepted, galleryWizardOpen, guideShown])

  // Installation report and the silent update check, once per page.
  useEffect(() => {
    if (loading || !signedIn) return
    if (!marks.current.install) {
      marks.current.install = true
      api.reportInstallInfo()
    }
    if (!marks.current.silentCheck) {
      marks.current.silentCheck = true
      silentTimer.current = setTimeout(async () => {
        silentTimer.current = null
        // A check the user started has answered already, or will: its dialog
        // is theirs, and a silent answer would close it.
        if (!QUIET_PHASES.has(updaterRef.current.state.phase)) return
        const update = await updaterRef.current.runCheck(true)
        if (update && (isVersionSkipped(update.version) || isUpdateSnoozed())) updaterRef.current.reset()
      }, SILENT_CHECK_DELAY_MS)
    }
  }, [loading, signedIn])

  useEffect(() => {
    if (signedIn) return
    clearTimeout(silentTimer.current)
    silentTimer.current = null
  }, [signedIn])

  useEffect(
    () => () => {
      if (silentTimer.current !== null) {
        clearTimeout(silentTimer.current)
        silentTimer.current = null
        // Not run: a remount (the development double mount) may schedule it again.
        marks.current.silentCheck = false
      }
    },
    [],
  )

  // Monitors follow the sign-in.
  useEffect(() => {
    if (!signedIn) {
      setMonitors([])
      return undefined
    }
    let live = true
    api.loadMonitorSummaries().then(
      (list) => live && setMonitors(Array.isArray(list) ? list : []),
      (failure) => live && raiseError(failure),
    )
    return () => {
      live = false
    }
  }, [signedIn, raiseError])

  // The settings panel takes the status hero's height.
  useEffect(() => {
    if (loading || !signedIn || !termsAccepted || authOverride !== null) {
      setSettingsPanelHeight(null)
      return undefined
    }
    const element = heroRef.current
    if (!element) return undefined
    const measure = () => setSettingsPanelHeight(element.getBoundingClientRect().height)
    measure()
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver(measure)
      observer.observe(element)
      return () => observer.disconnect()
    }
    window.addEventListener('resize', measure)
    return () => window.removeEventListener('resize', measure)
  }, [loading, signedIn, termsAccepted, authOverride])

  // Language: a chosen language rules page and tray; without one, a signed-in
  // user gets the detected language, told to the tray and saved.
  const storedLanguage = settings.language ?? ''
  useEffect(() => {
    if (isSupportedLanguage(storedLanguage)) {
      languageFixed.current = null
      if (lang !== storedLanguage) setLang(storedLanguage)
      if (trayTold.current !== storedLanguage) {
        trayTold.current = storedLanguage
        api.setTrayLanguage(storedLanguage).catch(() => {})
      }
      return
    }
    if (!signedIn) {
      languageFixed.current = null
      return
    }
    if (languageFixed.current === storedLanguage) return
    languageFixed.current = storedLanguage
    const detected = detectLanguage()
    setLang(detected)
    trayTold.current = detected
    api.setTrayLanguage(detected).catch(() => {})
    api.saveSettings({ ...settings, language: detected }).then(setPayload, () => {})
    // settings is read for the save only; the rule follows the language alone.
  }, [storedLanguage, signedIn, lang, setLang])

  const editSettings = useCallback(
    async (next) => {
      const switchesScreensaverOn = next.screensaverEnabled === true && settings.screensaverEnabled !== true
      setPayload((current) => ({ ...current, settings: next }))
      try {
        setPayload(await api.saveSettings(next))
        if (switchesScreensaverOn) {
          const photos = await api.loadAllSelectedPhotos()
          if (!Array.isArray(photos) || photos.length === 0) {
            setMessage({ type: 'info', title: t('app.screensaverNoImageTitle'), text: t('app.screensaverNoImageMsg') })
          }
        }
      } catch (failure) {
        raiseError(failure)
      }
    },
    [settings.screensaverEnabled, t, raiseError],
  )

  const saveGroupChoice = useCallback(
    (next) => {
      const save = groupSave.current
      setPayload((current) => ({ ...current, settings: next }))
      save.waiting = next
      save.pendingChoice = next.enabledGroupIds ?? []
      clearTimeout(save.timer)
      save.timer = setTimeout(() => {
        save.timer = null
        const waiting = save.waiting
        if (waiting === null) return
        save.waiting = null
        const seq = save.issued + 1
        save.issued = seq
        api.saveSettings(waiting).then(
          (reply) => {
            if (seq < save.applied) return
            save.applied = seq
            if (seq === save.issued) save.pendingChoice = null
            setPayload(reply)
          },
          (failure) => {
            if (seq >= save.applied) save.applied = seq
            if (seq === save.issued) save.pendingChoice = null
            raiseError(failure)
          },
        )
      }, GROUP_SAVE_DELAY_MS)
    },
    [raiseError],
  )

  const app = {
    payload,
    setPayload,
    settings,
    message,
    setMessage,
    confirmation,
    setConfirmation,
    syncProgress,
    setSyncProgress,
    wallpaperProgress,
    setWallpaperProgress,
    selectedPhotos,
    setSelectedPhotos,
    monitors,
    slideshowOpen,
    setSlideshowOpen,
    guideOpen,
    setGuideOpen,
    printPhotoId,
    setPrintPhotoId,
    printPhotoOverride,
    setPrintPhotoOverride,
    panelsCollapsed,
    setPanelsCollapsed,
    settingsDialogOpen,
    setSettingsDialogOpen,
    upgradeLimit,
    setUpgradeLimit,
    galleryWizardOpen,
    setGalleryWizardOpen,
    galleryPresets,
    selectionRefresh,
    setSelectionRefresh,
    settingsPanelHeight,
    localActionPending,
    setLocalActionPending,
    appVersion,
    updater,
    heroRef,
    raiseError,
    editSettings,
    saveGroupChoice,
    startSignup: () => {
      setAuthScreen('signup')
      setAuthOverride('login')
    },
  }

  const messageDialog = (
    <MessageDialog
      open={message !== null}
      type={message?.type ?? 'info'}
      title={message?.title ?? ''}
      message={message?.text}
      onClose={() => setMessage(null)}
    />
  )

  if (view === 'loading') {
    return (
      <div className="bootstrap-loading" role="status">
        <img src="/myrtel.png" alt="Tovanel" className="brand-logo" />
        <p>{t('app.starting')}</p>
      </div>
    )
  }

  if (view === 'account') {
    return (
      <>
        {authScreen === 'signup' ? (
          <SignupScreen
            onSignupSuccess={(reply) => {
              setPayload(reply)
              setAuthScreen('login')
              setAuthOverride(null)
            }}
            onSwitchToLogin={() => setAuthScreen('login')}
          />
        ) : (
          <LoginScreen
            progress={syncProgress}
            onLogin={async (userId, password) => {
              const reply = await api.login(userId, password)
              setPayload(reply)
              setAuthOverride(null)
            }}
            onSwitchToSignup={() => setAuthScreen('signup')}
            onGuestStart={async () => {
              if (payload.isGuest) {
                setAuthOverride(null)
                return
              }
              setPayload(await api.enterGuestMode())
            }}
          />
        )}
        {messageDialog}
      </>
    )
  }

  if (view === 'terms') {
    return (
      <>
        <TermsModal
          onAccept={async () => {
            try {
              setPayload(await api.acceptTerms(TERMS_VERSION))
            } catch (failure) {
              raiseError(failure)
              throw failure
            }
          }}
          onDecline={async () => {
            try {
              setPayload(await api.logout())
            } catch (failure) {
              raiseError(failure)
            }
          }}
        />
        {messageDialog}
      </>
    )
  }

  return <Dashboard app={app} messageDialog={messageDialog} />
}
