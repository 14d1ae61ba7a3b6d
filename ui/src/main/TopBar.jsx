import { UserMenu } from '../account/UserMenu.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { formatLastSync } from './lastSync.js'
import { isRunning } from './progress.js'
import { SERVICE_WEB_HOST } from './webHost.js'

export function TopBarActions({
  syncProgress,
  wallpaperProgress,
  isCheckingUpdate,
  onSetWallpaper,
  onSync,
  onCheckUpdate,
  onStartSlideshow,
  onPrint,
  isGuest,
  onSignup,
  onContactUs,
  onPrivacyPolicy,
  onHowToUse,
}) {
  const t = useTranslate()
  const busy = isRunning(syncProgress) || isRunning(wallpaperProgress)
  const buttons = [
    ['btn coral', t('wallpaper.changeNow'), onSetWallpaper, busy],
    ['btn ghost', t('wallpaper.sync'), onSync, busy],
    [
      'btn ghost',
      isCheckingUpdate ? t('settings.checkingUpdate') : t('wallpaper.update'),
      onCheckUpdate,
      busy || Boolean(isCheckingUpdate),
    ],
    ['btn ghost', t('wallpaper.slideshow'), onStartSlideshow, busy],
    ['btn ghost', t('wallpaper.print'), onPrint, busy],
    ['btn coral', t('login.signupLink'), isGuest ? onSignup : undefined, false],
    ['btn ghost', t('wallpaper.contactUs'), onContactUs, false],
    ['btn ghost', t('wallpaper.privacyPolicy'), onPrivacyPolicy, false],
    ['btn ghost', t('wallpaper.howToUse'), onHowToUse, false],
  ]
  return (
    <div className="topbar-actions">
      {buttons.map(([className, label, callback, disabled]) =>
        callback ? (
          <button key={label} type="button" className={className} disabled={disabled} onClick={() => callback()}>
            {label}
          </button>
        ) : null,
      )}
    </div>
  )
}

export function TopBar({ state, panelsCollapsed, onToggleCollapsed, onBrand, onLogout, actions }) {
  const t = useTranslate()
  const name = typeof state?.userName === 'string' && state.userName !== '' ? state.userName : t('app.user')
  const time = formatLastSync(state?.lastSyncedAt) ?? t('app.syncNone')
  // A guest has no account to name and nothing that syncs.
  const subtitle = state?.isGuest ? t('app.guest') : t('app.lastSyncLine', { user: name, time })
  const toggleText = panelsCollapsed ? t('app.panelExpand') : t('app.panelCollapse')
  return (
    <header className="topbar">
      <div className="topbar-brand">
        <button type="button" className="brand brand-link" title={SERVICE_WEB_HOST} onClick={() => onBrand?.()}>
          <img src="/myrtel.png" alt="Tovanel" className="brand-logo" />
          Tovanel
        </button>
        <p className="subtitle">{subtitle}</p>
      </div>
      <TopBarActions {...actions} />
      <UserMenu
        userName={state?.userName}
        membershipPlan={state?.membershipPlan}
        deviceType={state?.deviceType}
        isGuest={state?.isGuest}
        onLogout={onLogout}
      />
      <button
        type="button"
        className={`panel-collapse-btn ${panelsCollapsed ? 'expanded-state' : 'collapsed-state'}`}
        aria-label={toggleText}
        onClick={() => onToggleCollapsed?.()}
      >
        {panelsCollapsed ? '▼ ' : '▲ '}
        {toggleText}
      </button>
    </header>
  )
}
