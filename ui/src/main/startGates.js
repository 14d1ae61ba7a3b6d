// What the main window does on its own once the first state is in: the gallery
// wizard and then the guide for a new user, the installation report and the
// silent update check once per page, and the language rule for page and tray.
import { useEffect, useRef } from 'react'
import * as api from '../api/commands.js'
import { ignoreFailure } from '../api/ignored.js'
import { useLanguage } from '../i18n/LanguageProvider.jsx'
import { detectLanguage, isSupportedLanguage } from '../i18n/language.js'
import { isUpdateSnoozed, isVersionSkipped } from '../update/updateStorage.js'
import { useDialogs } from './dialogs.jsx'
import { useSession } from './session.jsx'

export const SILENT_CHECK_DELAY_MS = 5000
// Update phases in which nothing of a check is running or showing.
const QUIET_PHASES = new Set(['idle', 'upToDate'])

function useGalleryGate() {
  const { loading, signedIn, settings } = useSession()
  const { galleryPresets, openGalleryWizard } = useDialogs()
  const galleryAccepted = Boolean(settings.galleryLicenseAccepted)
  useEffect(() => {
    if (loading || !signedIn || galleryAccepted) return undefined
    if (galleryPresets) {
      openGalleryWizard()
      return undefined
    }
    let live = true
    api.loadGalleryPresets().then(
      (presets) => live && openGalleryWizard(presets),
      (failure) => console.error('loadGalleryPresets failed:', failure),
    )
    return () => {
      live = false
    }
  }, [loading, signedIn, galleryAccepted, galleryPresets, openGalleryWizard])
}

function useGuideGate() {
  const { loading, signedIn, termsAccepted, settings, replacePayload } = useSession()
  const { galleryWizardOpen, setGuideOpen } = useDialogs()
  const opened = useRef(false)
  const galleryAccepted = Boolean(settings.galleryLicenseAccepted)
  const guideShown = Boolean(settings.guideShown)
  useEffect(() => {
    if (loading || !signedIn || !termsAccepted || !galleryAccepted || galleryWizardOpen || guideShown) return
    if (opened.current) return
    opened.current = true
    setGuideOpen(true)
    api.markGuideShown().then(replacePayload, (failure) => console.error('markGuideShown failed:', failure))
  }, [loading, signedIn, termsAccepted, galleryAccepted, galleryWizardOpen, guideShown, setGuideOpen, replacePayload])
}

// The installation report and the silent update check, once per page.
function useOncePerPage(updater) {
  const { loading, signedIn } = useSession()
  const marks = useRef({ silentCheck: false, install: false })
  const silentTimer = useRef(null)
  const updaterRef = useRef(updater)
  useEffect(() => {
    updaterRef.current = updater
  })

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

  useEffect(() => {
    const pending = silentTimer
    const mark = marks.current
    return () => {
      if (pending.current !== null) {
        clearTimeout(pending.current)
        pending.current = null
        // Not run: a remount (the development double mount) may schedule it again.
        mark.silentCheck = false
      }
    }
  }, [])
}

// A chosen language rules page and tray; without one, a signed-in user gets
// the detected language, told to the tray and saved.
function useLanguageRule() {
  const { lang, setLang } = useLanguage()
  const { signedIn, settings, replacePayload } = useSession()
  const fixed = useRef(null)
  const trayTold = useRef(null)
  const settingsRef = useRef(settings)
  useEffect(() => {
    settingsRef.current = settings
  })
  const stored = settings.language ?? ''
  useEffect(() => {
    if (isSupportedLanguage(stored)) {
      fixed.current = null
      if (lang !== stored) setLang(stored)
      if (trayTold.current !== stored) {
        trayTold.current = stored
        api.setTrayLanguage(stored).catch(ignoreFailure('set_tray_language'))
      }
      return
    }
    if (!signedIn) {
      fixed.current = null
      return
    }
    if (fixed.current === stored) return
    fixed.current = stored
    const detected = detectLanguage()
    setLang(detected)
    trayTold.current = detected
    api.setTrayLanguage(detected).catch(ignoreFailure('set_tray_language'))
    api
      .saveSettings({ ...settingsRef.current, language: detected })
      .then(replacePayload, ignoreFailure('saving the detected language'))
  }, [stored, signedIn, lang, setLang, replacePayload])
}

export function useStartGates(updater) {
  useGalleryGate()
  useGuideGate()
  useOncePerPage(updater)
  useLanguageRule()
}
