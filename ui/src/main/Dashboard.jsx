import { lazy, Suspense, useEffect, useMemo, useRef, useState } from 'react'
import { UpgradeModal } from '../account/UpgradeModal.jsx'
import { errorText } from '../api/bridge.js'
import * as api from '../api/commands.js'
import { ConfirmDialog } from '../components/ConfirmDialog.jsx'
import { GalleryWizard } from '../gallery/GalleryWizard.jsx'
import { creditedPhotos, groupDisplayName } from '../groups/groupDisplayName.js'
import { GroupsPanel } from '../groups/GroupsPanel.jsx'
import { HowToUseGuide } from '../guide/HowToUseGuide.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { useMadeThumbnails, withMadeThumbnails } from '../photos/madeThumbnails.js'
import { PhotosPanel } from '../photos/PhotosPanel.jsx'
import { SettingsModal } from '../settings/SettingsModal.jsx'
import { SettingsPanel } from '../settings/SettingsPanel.jsx'
import { SlideshowModal } from '../slideshow/SlideshowModal.jsx'
import { UpdateDialog } from '../update/UpdateDialog.jsx'
import { rememberSkippedVersion, snoozeUpdates } from '../update/updateStorage.js'
import { useDialogs } from './dialogs.jsx'
import { useGroupSelection } from './groupSelection.jsx'
import { useMonitorSummaries } from './monitors.jsx'
import { useSession } from './session.jsx'
import { StatusHero } from './StatusHero.jsx'
import { TopBar } from './TopBar.jsx'
import { useWallpaperChange, useWallpaperStatus } from './wallpaperStatus.jsx'
import { serviceWebPage } from './webHost.js'

// The print studio comes in a script of its own when it first opens: the
// dashboard, drawn anew at every show from the tray, parses none of it.
const PrintStudio = lazy(() => import('../print/PrintStudio.jsx').then((module) => ({ default: module.PrintStudio })))

// The settings panel takes the status hero's height: measured now and whenever
// the hero's wrapper resizes (on every window resize where the page has no
// resize observer).
function useHeightOf(ref) {
  const [height, setHeight] = useState(null)
  useEffect(() => {
    const element = ref.current
    if (!element) return undefined
    const measure = () => setHeight(element.getBoundingClientRect().height)
    measure()
    if (typeof ResizeObserver === 'function') {
      const observer = new ResizeObserver(measure)
      observer.observe(element)
      return () => observer.disconnect()
    }
    window.addEventListener('resize', measure)
    return () => window.removeEventListener('resize', measure)
  }, [ref])
  return height
}

// The settings panel reads the monitors and measures the hero beside it
// itself: a new list or a new height draws the panel alone. The first height
// comes just after the dashboard's first draw, and drew all of it again.
function SettingsPanelBesideHero({ heroRef, ...props }) {
  return <SettingsPanel {...props} panelHeight={useHeightOf(heroRef)} monitorSummaries={useMonitorSummaries()} />
}
function SettingsModalWithMonitors(props) {
  return <SettingsModal {...props} monitorSummaries={useMonitorSummaries()} />
}

export function Dashboard({ updater, messageDialog }) {
  const t = useTranslate()
  const session = useSession()
  const { payload, settings, replacePayload, editPayload, editSettings, appVersion } = session
  const dialogs = useDialogs()
  const { showMessage, raiseError } = dialogs
  const { syncProgress, syncFailure, wallpaperProgress, busy, setSyncProgress } = useWallpaperStatus()
  const selection = useGroupSelection()
  const wallpaper = useWallpaperChange()
  const heroRef = useRef(null)
  const groups = useMemo(() => (Array.isArray(payload.groups) ? payload.groups : []), [payload.groups])
  // The strips draw the thumbnails the photo grid draws.
  const madeThumbnails = useMadeThumbnails()
  const selectedPhotos = useMemo(
    () => withMadeThumbnails(creditedPhotos(selection.selectedPhotos, groups, t), madeThumbnails),
    [selection.selectedPhotos, groups, t, madeThumbnails],
  )
  const printOnly = dialogs.print?.photo
  const printPhotos = useMemo(
    () => (printOnly ? withMadeThumbnails(creditedPhotos([printOnly], groups, t), madeThumbnails) : selectedPhotos),
    [printOnly, groups, t, selectedPhotos, madeThumbnails],
  )
  const firstGroup = groups.find((group) => group.groupId === settings.enabledGroupIds?.[0])
  const selectionTitle = firstGroup
    ? `${firstGroup.emoji ? `${firstGroup.emoji} ` : ''}${groupDisplayName(firstGroup, t)}`
    : t('app.selectedGroupFallback')

  const noSelection = () => showMessage({ type: 'info', title: t('app.noSelectedTitle'), text: t('app.noSelectedMsg') })

  const openPage = (path) => api.openExternalUrl(serviceWebPage(path)).catch(raiseError)

  const exportPrint = async (config) => {
    try {
      const reply = await api.exportPrintImage(config, t('print.exportDialogTitle'))
      showMessage({ type: 'success', title: t('print.exportSuccess', { path: reply?.savedPath ?? '' }) })
    } catch (failure) {
      // A dismissed save dialog is the user's choice, not a failure.
      if (failure === 'cancelled' || (failure instanceof Error && failure.message === 'cancelled')) return
      showMessage({ type: 'error', title: t('print.exportError', { error: errorText(t, failure) }) })
    }
  }

  const manualCheck = async () => {
    const update = await updater.runCheck(false)
    if (update === null) showMessage({ type: 'info', title: t('update.upToDate') })
  }

  const actions = {
    syncProgress,
    wallpaperProgress,
    isCheckingUpdate: updater.state.phase === 'checking',
    isGuest: Boolean(payload.isGuest),
    onSetWallpaper: wallpaper.changeNow,
    onSync: () => {
      if (payload.deviceType === 2) {
        showMessage({ type: 'info', title: t('wallpaper.syncPcTitle'), text: t('wallpaper.syncPcMessage') })
        return
      }
      api.syncNow().catch(raiseError)
    },
    onCheckUpdate: manualCheck,
    onStartSlideshow: () => (selection.selectedPhotos.length === 0 ? noSelection() : dialogs.setSlideshowOpen(true)),
    onPrint: () => {
      const first = selection.selectedPhotos[0]
      if (!first) return noSelection()
      dialogs.openPrint(first.photoId)
    },
    onSignup: session.startSignup,
    onContactUs: () => openPage('/ko/contact/'),
    onPrivacyPolicy: () => openPage('/ko/privacy/'),
    onHowToUse: () => dialogs.setGuideOpen(true),
  }

  const logout = async () => {
    try {
      replacePayload(await api.logout())
    } catch (failure) {
      raiseError(failure)
    } finally {
      setSyncProgress(null)
    }
  }

  return (
    <div className="app-shell">
      <TopBar
        state={payload}
        panelsCollapsed={dialogs.panelsCollapsed}
        onToggleCollapsed={dialogs.togglePanels}
        onBrand={() => openPage('/ko/')}
        onLogout={logout}
        actions={actions}
      />
      <main className="layout">
        <div className="layout-col main-column">
          <div ref={heroRef} className="hero-wrap">
            <StatusHero
              state={payload}
              syncProgress={syncProgress}
              syncFailure={syncFailure}
              wallpaperProgress={wallpaperProgress}
              isCollapsed={dialogs.panelsCollapsed}
            />
          </div>
        </div>
        <div className="layout-col settings-column">
          <SettingsPanelBesideHero
            settings={settings}
            heroRef={heroRef}
            isCollapsed={dialogs.panelsCollapsed}
            deviceType={payload.deviceType}
            membershipPlan={payload.membershipPlan}
            onExpand={() => dialogs.setSettingsOpen(true)}
            onChange={editSettings}
            onError={raiseError}
          />
        </div>
        <div className="layout-full-row">
          <GroupsPanel
            groups={groups}
            settings={settings}
            deviceType={payload.deviceType}
            onChange={selection.saveGroupChoice}
            onPickLocalFolder={selection.addFolder}
            onRemoveLocalGroup={selection.removeFolder}
            onRefreshLocalGroup={selection.rescanFolder}
            isLocalActionPending={selection.localActionPending}
            syncProgress={syncProgress}
          />
        </div>
        <div className="layout-full-row">
          <PhotosPanel
            selectedGroupIds={settings.enabledGroupIds ?? []}
            allGroupIds={groups.map((group) => group.groupId)}
            title={selectionTitle}
            groups={groups}
            membershipPlan={payload.membershipPlan}
            deviceType={payload.deviceType}
            onSelectedPhotosChange={selection.setSelectedPhotos}
            onPrintClick={(photo) => dialogs.openPrint(photo.photoId, photo)}
            onLimitExceeded={dialogs.setUpgradeLimit}
            selectionRefreshSignal={selection.refreshSignal}
            handedLists={session.handedPhotos}
            onHandedListsTaken={session.handedPhotosTaken}
            onSetWallpaper={wallpaper.changeNow}
            onOpenSettings={() => dialogs.setSettingsOpen(true)}
            onHowToUse={() => dialogs.setGuideOpen(true)}
            isBusy={busy}
          />
        </div>
      </main>
      <SlideshowModal
        open={dialogs.slideshowOpen}
        photos={selectedPhotos}
        title={selectionTitle}
        onClose={() => dialogs.setSlideshowOpen(false)}
        isSyncingOriginals={syncProgress?.phase === 'originals'}
      />
      <HowToUseGuide open={dialogs.guideOpen} onClose={() => dialogs.setGuideOpen(false)} />
      {dialogs.print !== null ? (
        <Suspense fallback={null}>
          <PrintStudio
            photos={printPhotos}
            initialPhotoId={dialogs.print.photoId}
            onClose={dialogs.closePrint}
            onExport={exportPrint}
          />
        </Suspense>
      ) : null}
      <GalleryWizard
        open={dialogs.galleryWizardOpen}
        presets={dialogs.galleryPresets}
        onClose={() => {
          dialogs.closeGalleryWizard()
          editPayload((current) => ({ ...current, settings: { ...current.settings, galleryLicenseAccepted: true } }))
        }}
        onComplete={selection.galleryCompleted}
        onApplyWallpaper={wallpaper.applyFromGallery}
        onError={(failure) =>
          showMessage({ type: 'error', title: typeof failure === 'string' ? failure : errorText(t, failure) })
        }
      />
      {messageDialog}
      <ConfirmDialog
        open={dialogs.confirmation !== null}
        title={dialogs.confirmation?.title}
        message={dialogs.confirmation?.text}
        variant={dialogs.confirmation?.variant}
        onConfirm={() => {
          const action = dialogs.confirmation?.action
          dialogs.closeConfirmation()
          action?.()
        }}
        onCancel={dialogs.closeConfirmation}
      />
      <UpdateDialog
        state={updater.state}
        currentVersion={appVersion}
        onInstall={(update) => updater.downloadAndInstall(update)}
        onLater={() => {
          snoozeUpdates()
          updater.reset()
        }}
        onSkip={(version) => {
          rememberSkippedVersion(version)
          updater.reset()
        }}
        onClose={() => updater.reset()}
      />
      <UpgradeModal open={dialogs.upgradeLimit !== null} limit={dialogs.upgradeLimit ?? 0} onClose={() => dialogs.setUpgradeLimit(null)} />
      <SettingsModalWithMonitors
        open={dialogs.settingsOpen}
        settings={settings}
        deviceType={payload.deviceType}
        membershipPlan={payload.membershipPlan}
        onClose={() => dialogs.setSettingsOpen(false)}
        onChange={editSettings}
        onError={raiseError}
      />
    </div>
  )
}
