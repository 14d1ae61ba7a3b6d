import { errorText } from '../api/bridge.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { isRunning, progressPercent } from './progress.js'

function ProgressBlock({ progress, extraClass }) {
  const t = useTranslate()
  const total = Number(progress.total) || 0
  const current = Number(progress.current) || 0
  const count = total > 0 ? `${Math.min(current, total)} / ${total}` : t('common.working')
  const detail = extraClass && progress.detail ? progress.detail : null
  return (
    <div className={`sync-progress-panel hero-progress${extraClass ? ` ${extraClass}` : ''}`} role="status">
      <div className="sync-progress-head">
        <span>{errorText(t, progress.message ?? '')}</span>
        <span>{count}</span>
      </div>
      {detail ? <p className="wallpaper-progress-detail">{detail}</p> : null}
      <div className="progress-bar" aria-hidden="true">
        <div className="progress-fill" style={{ width: `${progressPercent(current, total)}%` }} />
      </div>
    </div>
  )
}

// `syncFailure`: the message of the last synchronisation that failed, shown
// while the state says so. The state's `wallpaperFailure`: why the last timed
// or monitor-change wallpaper cycle failed, shown until a change works, in the
// words a failed "Change wallpaper now" uses.
export function StatusHero({ state, syncProgress, syncFailure, wallpaperProgress, isCollapsed }) {
  const t = useTranslate()
  const syncing = isRunning(syncProgress)
  const applying = isRunning(wallpaperProgress)
  const groups = Array.isArray(state?.groups) ? state.groups : []
  const photoTotal = groups.reduce((sum, group) => sum + (Number(group.photoCount) || 0), 0)
  let status = state?.syncStatus ?? ''
  if (syncing) status = t('wallpaper.syncing')
  else if (applying) status = t('wallpaper.applyingWallpaper')
  return (
    <section className="panel hero">
      <p className="eyebrow">Tovanel</p>
      {syncFailure != null && !syncing && state?.syncStatus === 'failed' ? (
        <p className="sync-error" role="alert">
          {errorText(t, syncFailure)}
        </p>
      ) : null}
      {state?.wallpaperFailure != null && !applying ? (
        <p className="wallpaper-error" role="alert">
          <strong>{t('app.wallpaperFailedTitle')}</strong> {errorText(t, state.wallpaperFailure)}
        </p>
      ) : null}
      {isCollapsed ? null : (
        <>
          <h1 className="hero-title">{t('wallpaper.heroTitle')}</h1>
          <p className="hero-body">{t('wallpaper.heroBody')}</p>
          <div className="status-grid">
            <div className="status-card">
              <span className="status-label">{t('wallpaper.statusLabel')}</span>
              <span className="status-value">{status}</span>
            </div>
            <div className="status-card">
              <span className="status-label">{t('wallpaper.totalGroups')}</span>
              <span className="status-value">{groups.length}</span>
            </div>
            <div className="status-card">
              <span className="status-label">{t('wallpaper.photoMetadata')}</span>
              <span className="status-value">{photoTotal}</span>
            </div>
          </div>
          {syncing ? <ProgressBlock progress={syncProgress} /> : null}
          {applying ? <ProgressBlock progress={wallpaperProgress} extraClass="wallpaper-progress-panel" /> : null}
        </>
      )}
    </section>
  )
}
