import { UpgradeModal } from '../account/UpgradeModal.jsx'
import { errorText } from '../api/bridge.js'
import * as api from '../api/commands.js'
import { ConfirmDialog } from '../components/ConfirmDialog.jsx'
import { GalleryWizard } from '../gallery/GalleryWizard.jsx'
import { groupDisplayName } from '../groups/groupDisplayName.js'
import { GroupsPanel } from '../groups/GroupsPanel.jsx'
import { HowToUseGuide } from '../guide/HowToUseGuide.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { PhotosPanel } from '../photos/PhotosPanel.jsx'
import { PrintStudio } from '../print/PrintStudio.jsx'
import { SettingsModal } from '../settings/SettingsModal.jsx'
import { SettingsPanel } from '../settings/SettingsPanel.jsx'
import { SlideshowModal } from '../slideshow/SlideshowModal.jsx'
import { UpdateDialog } from '../update/UpdateDialog.jsx'
import { rememberSkippedVersion, snoozeUpdates } from '../update/updateStorage.js'
import { isRunning } from './progress.js'
import { StatusHero } from './StatusHero.jsx'
import { TopBar } from './TopBar.jsx'
import { newGroupIds } from './views.js'
import { serviceWebPage } from './webHost.js'

const pageMessage = (failure) => (failure instanceof Error ? failure.message : null)

export function Dashboard({ app, messageDialog }) {
  const t = useTranslate()
  const { payload, settings, setPayload, setMessage, raiseError, updater } = app
  const groups = Array.isArray(payload.groups) ? payload.groups : []
  const busy = isRunning(app.syncProgress) || isRunning(app.wallpaperProgress)
  const firstGroup = groups.find((group) => group.groupId === settings.enabledGroupIds?.[0])
  const selectionTitle = firstGroup
    ? `${firstGroup.emoji ? `${firstGroup.emoji} ` : ''}${groupDisplayName(firstGroup, t)}`
    : t('app.selectedGroupFallback')

  const confirm = (title, text, variant, action) => app.setConfirmation({ title, text, variant, action })

  const showWallpaperResult = (result) => {
    setPayload(result.bootstrap)
    const skipped = Array.isArray(result.skippedImages) ? result.skippedImages : []
    if (skipped.length > 0) {
      setMessage({
        type: 'warning',
        title: t('app.wallpaperPartialTitle'),
        text: t('app.wallpaperSkippedMsg', { count: skipped.length, files: skipped.join(', ') }),
      })
    } else {
      setMessage({ type: 'success', title: t('app.wallpaperChanged') })
    }
  }

  const changeWallpaperNow = () =>
    confirm(t('app.changeWallpaperTitle'), t('app.changeWallpaperMsg'), 'default', async () => {
      app.setPanelsCollapsed(false)
      app.setWallpaperProgress({
        phase: 'prepare',
        current: 0,
        total: 6,
        message: t('app.wallpaperPreparing'),
        detail: t('app.wallpaperPreparingDetail'),
      })
      try {
        showWallpaperResult(await api.setWallpaper())
      } catch (failure) {
        setMessage({ type: 'error', title: t('app.wallpaperFailedTitle'), text: errorText(t, failure) })
      } finally {
        app.setWallpaperProgress(null)
        app.setSyncProgress(null)
      }
    })

  const applyGalleryWallpaper = async () => {
    app.setPanelsCollapsed(false)
    try {
      showWallpaperResult(await api.setWallpaper())
    } catch (failure) {
      raiseError(failure)
    } finally {
      app.setWallpaperProgress(null)
    }
  }

  const galleryCompleted = async (next) => {
    const fresh = newGroupIds(payload, next)
    setPayload(next)
    if (fresh.length > 0) app.saveGroupChoice({ ...next.settings, enabledGroupIds: fresh })
    try {
      app.setSelectedPhotos(await api.loadAllSelectedPhotos())
    } catch (failure) {
      console.error('loadAllSelectedPhotos refresh failed:', failure)
    }
    app.setSelectionRefresh((count) => count + 1)
  }

  const guardLocal = async (work) => {
    if (app.localActionPending) return
    app.setLocalActionPending(true)
    try {
      await work()
    } finally {
      app.setLocalActionPending(false)
    }
  }

  const addFolder = () =>
    guardLocal(async () => {
      try {
        const group = await api.addLocalFolderGroup()
        if (!group) return
        setPayload((current) => {
          const list = current.groups ?? []
          const known = list.some((item) => item.groupId === group.groupId)
          return {
            ...current,
            groups: known ? list.map((item) => (item.groupId === group.groupId ? group : item)) : [...list, group],
          }
        })
        app.saveGroupChoice({ ...settings, enabledGroupIds: [group.groupId] })
      } catch (failure) {
        raiseError(failure)
      }
    })

  const rescanFolder = (groupId) =>
    guardLocal(async () => {
      try {
        const count = await api.refreshLocalFolderGroup(groupId)
        setPayload((current) => ({
          ...current,
          groups: (current.groups ?? []).map((group) =>
            group.groupId === groupId ? { ...group, photoCount: count } : group,
          ),
        }))
      } catch (failure) {
        raiseError(failure)
      }
    })

  const removeFolder = (groupId) => {
    if (app.localActionPending) return
    const group = groups.find((item) => item.groupId === groupId)
    const name = group ? groupDisplayName(group, t) : t('app.pcFolderGroupFallback')
    confirm(t('app.removeGroupTitle'), t('app.removeGroupMsg', { name, count: group?.photoCount ?? 0 }), 'danger', () =>
      guardLocal(async () => {
        try {
          await api.removeLocalFolderGroup(groupId)
          setPayload((current) => ({
            ...current,
            groups: (current.groups ?? []).filter((item) => item.groupId !== groupId),
            settings: {
              ...current.settings,
              enabledGroupIds: (current.settings?.enabledGroupIds ?? []).filter((id) => id !== groupId),
            },
          }))
          setMessage({ type: 'success', title: t('app.groupDeleted') })
        } catch (failure) {
          setMessage({ type: 'error', title: t('app.deleteFailed'), text: pageMessage(failure) ?? t('app.deleteFailedMsg') })
        }
      }),
    )
  }

  const noSelection = () => setMessage({ type: 'info', title: t('app.noSelectedTitle'), text: t('app.noSelectedMsg') })

  const openPage = (path) => api.openExternalUrl(serviceWebPage(path)).catch(raiseError)

  const exportPrint = async (config) => {
    try {
      const reply = await api.exportPrintImage(config, t('print.exportDialogTitle'))
      setMessage({ type: 'success', title: t('print.exportSuccess', { path: reply?.savedPath ?? '' }) })
    } catch (failure) {
      // A dismissed save dialog is the user's choice, not a failure.
      if (failure === 'cancelled' || (failure instanceof Error && failure.message === 'cancelled')) return
      setMessage({ type: 'error', title: t('print.exportError', { error: errorText(t, failure) }) })
    }
  }

  const manualCheck = async () => {
    const update = await updater.runCheck(false)
    if (update === null) setMessage({ type: 'info', title: t('update.upToDate') })
  }

  const actions = {
    syncProgress: app.syncProgress,
    wallpaperProgress: app.wallpaperProgress,
    isCheckingUpdate: updater.state.phase === 'checking',
    isGuest: Boolean(payload.isGuest),
    onSetWallpaper: changeWallpaperNow,
    onSync: () => {
      if (payload.deviceType === 2) {
        setMessage({ type: 'info', title: t('wallpaper.syncPcTitle'), text: t('wallpaper.syncPcMessage') })
        return
      }
      api.syncNow().catch(raiseError)
    },
    onCheckUpdate: manualCheck,
    onStartSlideshow: () => (app.selectedPhotos.length === 0 ? noSelection() : app.setSlideshowOpen(true)),
    onPrint: () => {
      const first = app.selectedPhotos[0]
      if (!first) return noSelection()
      app.setPrintPhotoOverride(null)
      app.setPrintPhotoId(first.photoId)
    },
    onSignup: app.startSignup,
    onContactUs: () => openPage('/ko/contact/'),
    onPrivacyPolicy: () => openPage('/ko/privacy/'),
    onHowToUse: () => app.setGuideOpen(true),
  }

  const logout = async () => {
    try {
      setPayload(await api.logout())
    } catch (failure) {
      raiseError(failure)
    } finally {
      app.setSyncProgress(null)
    }
  }

  const closeConfirmation = () => app.setConfirmation(null)

  return (
    <div className="app-shell">
      <TopBar
        state={payload}
        panelsCollapsed={app.panelsCollapsed}
        onToggleCollapsed={() => app.setPanelsCollapsed((value) => !value)}
        onBrand={() => openPage('/ko/')}
        onLogout={logout}
        actions={actions}
      />
      <main className="layout">
        <div className="layout-col main-column">
          <div ref={app.heroRef} className="hero-wrap">
            <StatusHero
              state={payload}
              syncProgress={app.syncProgress}
              wallpaperProgress={app.wallpaperProgress}
              isCollapsed={app.panelsCollapsed}
            />
          </div>
        </div>
        <div className="layout-col settings-column">
          <SettingsPanel
            settings={settings}
            monitorSummaries={app.monitors}
            panelHeight={app.settingsPanelHeight}
            isCollapsed={app.panelsCollapsed}
            deviceType={payload.deviceType}
            membershipPlan={payload.membershipPlan}
            onExpand={() => app.setSettingsDialogOpen(true)}
            onChange={app.editSettings}
          />
        </div>
        <div className="layout-full-row">
          <GroupsPanel
            groups={groups}
            settings={settings}
            deviceType={payload.deviceType}
            onChange={app.saveGroupChoice}
            onPickLocalFolder={addFolder}
            onRemoveLocalGroup={removeFolder}
            onRefreshLocalGroup={rescanFolder}
            isLocalActionPending={app.localActionPending}
            syncProgress={app.syncProgress}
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
            onSelectedPhotosChange={app.setSelectedPhotos}
            onPrintClick={(photo) => {
              app.setPrintPhotoOverride(photo)
              app.setPrintPhotoId(photo.photoId)
            }}
            onLimitExceeded={app.setUpgradeLimit}
            selectionRefreshSignal={app.selectionRefresh}
            onSetWallpaper={changeWallpaperNow}
            onOpenSettings={() => app.setSettingsDialogOpen(true)}
            onHowToUse={() => app.setGuideOpen(true)}
            isBusy={busy}
          />
        </div>
      </main>
      <SlideshowModal
        open={app.slideshowOpen}
        photos={app.selectedPhotos}
        title={selectionTitle}
        onClose={() => app.setSlideshowOpen(false)}
        isSyncingOriginals={app.syncProgress?.phase === 'originals'}
      />
      <HowToUseGuide open={app.guideOpen} onClose={() => app.setGuideOpen(false)} />
      {app.printPhotoId !== null ? (
        <PrintStudio
          photos={app.printPhotoOverride ? [app.printPhotoOverride] : app.selectedPhotos}
          initialPhotoId={app.printPhotoId}
          onClose={() => {
            app.setPrintPhotoId(null)
            app.setPrintPhotoOverride(null)
          }}
          onExport={exportPrint}
        />
      ) : null}
      <GalleryWizard
        open={app.galleryWizardOpen}
        presets={app.galleryPresets}
        onClose={() => {
          app.setGalleryWizardOpen(false)
          setPayload((current) => ({ ...current, settings: { ...current.settings, galleryLicenseAccepted: true } }))
        }}
        onComplete={galleryCompleted}
        onApplyWallpaper={applyGalleryWallpaper}
        onError={(failure) =>
          setMessage({ type: 'error', title: typeof failure === 'string' ? failure : errorText(t, failure) })
        }
      />
      {messageDialog}
      <ConfirmDialog
        open={app.confirmation !== null}
        title={app.confirmation?.title}
        message={app.confirmation?.text}
        variant={app.confirmation?.variant}
        onConfirm={() => {
          const action = app.confirmation?.action
          closeConfirmation()
          action?.()
        }}
        onCancel={closeConfirmation}
      />
      <UpdateDialog
        state={updater.state}
        currentVersion={app.appVersion}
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
      <UpgradeModal open={app.upgradeLimit !== null} limit={app.upgradeLimit ?? 0} onClose={() => app.setUpgradeLimit(null)} />
      <SettingsModal
        open={app.settingsDialogOpen}
        settings={settings}
        monitorSummaries={app.monitors}
        deviceType={payload.deviceType}
        membershipPlan={payload.membershipPlan}
        onClose={() => app.setSettingsDialogOpen(false)}
        onChange={app.editSettings}
      />
    </div>
  )
}
