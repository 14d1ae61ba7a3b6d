import { errorText } from '../api/bridge.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { progressPercent } from '../main/progress.js'
import { formatMegabytes } from './updateStorage.js'

const SHOWN = new Set(['available', 'downloading', 'installing', 'error', 'packageManaged'])
// Phases that only say something, closed with one button.
const NOTICES = new Set(['error', 'packageManaged'])

// The offered update, its download and its failure. It takes no keys: while the
// package downloads and installs nothing may close it.
export function UpdateDialog({ state, currentVersion, onInstall, onLater, onSkip, onClose }) {
  const t = useTranslate()
  if (!state || !SHOWN.has(state.phase)) return null
  const { phase, update } = state
  const notes = typeof update?.body === 'string' ? update.body : ''
  return (
    <div className="msg-dialog-backdrop" role="presentation">
      <div className="msg-dialog update-dialog" role="dialog" aria-modal="true" aria-label={t('update.modalTitle')}>
        <div className="msg-dialog-body">
          <p className="update-dialog-title">{t('update.modalTitle')}</p>
          {!NOTICES.has(phase) ? (
            <p className="update-dialog-version">
              {t('update.versionFromTo', { current: currentVersion ?? '', next: update?.version ?? '' })}
            </p>
          ) : null}
          {phase === 'available' && notes !== '' ? (
            <div className="update-dialog-notes-wrap">
              <p className="update-dialog-notes-title">{t('update.notesTitle')}</p>
              <div className="update-dialog-notes">{notes}</div>
            </div>
          ) : null}
          {phase === 'downloading' ? (
            <div className="update-dialog-progress" role="status">
              <p className="update-dialog-progress-label">
                {t('update.downloading', {
                  downloaded: formatMegabytes(state.downloaded),
                  total: state.total > 0 ? formatMegabytes(state.total) : '?',
                })}
              </p>
              <div className="progress-bar" aria-hidden="true">
                <div
                  className="progress-fill"
                  style={{ width: `${progressPercent(state.downloaded, state.total)}%` }}
                />
              </div>
            </div>
          ) : null}
          {phase === 'installing' ? (
            <p className="update-dialog-installing" role="status">
              {t('update.installing')}
            </p>
          ) : null}
          {phase === 'error' ? (
            <p className="update-dialog-error" role="alert">
              {errorText(t, state.errorValue)}
            </p>
          ) : null}
          {phase === 'packageManaged' ? (
            <p className="update-dialog-package-managed" role="status">
              {t('update.fromPackageManager')}
            </p>
          ) : null}
        </div>
        {phase === 'available' ? (
          <div className="update-dialog-footer">
            <button type="button" className="btn ghost" onClick={() => onSkip?.(update.version)}>
              {t('update.actionSkip')}
            </button>
            <button type="button" className="btn ghost" onClick={() => onLater?.()}>
              {t('update.actionLater')}
            </button>
            <button type="button" className="btn coral" onClick={() => onInstall?.(update)}>
              {t('update.actionInstallNow')}
            </button>
          </div>
        ) : null}
        {NOTICES.has(phase) ? (
          <div className="update-dialog-footer">
            <button type="button" className="btn coral update-dialog-close-btn" onClick={() => onClose?.()}>
              {t('common.close')}
            </button>
          </div>
        ) : null}
      </div>
    </div>
  )
}
