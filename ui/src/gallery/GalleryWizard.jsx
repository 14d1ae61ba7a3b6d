import { useEffect, useRef, useState } from 'react'
import { displayPath } from '../api/assetUrl.js'
import { errorText } from '../api/bridge.js'
import { ignoreFailure, logIgnored } from '../api/ignored.js'
import { useNativeEvent } from '../api/useNativeEvent.js'
import {
  acceptGalleryLicense,
  applyGalleryAsWallpaper,
  downloadAndRegisterGallery,
  galleryDefaultFolder,
  pickFolder,
} from '../api/commands.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'

// The starter gallery: consent, categories and folder, download, then the
// choice to use it as the wallpaper at once.
export function GalleryWizard({ open, presets, onClose, onComplete, onApplyWallpaper, onError }) {
  const t = useTranslate()
  const [step, setStep] = useState('consent')
  const [chosen, setChosen] = useState(() => new Set())
  const [folder, setFolder] = useState('')
  const [progress, setProgress] = useState(null)
  const [busy, setBusy] = useState(false)
  const categories = Array.isArray(presets?.categories) ? presets.categories : []
  const panelRef = useRef(null)

  useEffect(() => {
    if (!open) return undefined
    let live = true
    galleryDefaultFolder().then(
      (path) => live && typeof path === 'string' && setFolder((current) => current || path),
      ignoreFailure('gallery_default_folder'),
    )
    return () => {
      live = false
    }
  }, [open])

  useNativeEvent('gallery-progress', setProgress, open)

  if (!open || !presets) return null

  const leave = async () => {
    try {
      await acceptGalleryLicense()
    } catch (failure) {
      // Leaving still leaves: the wizard is not offered again in this page.
      logIgnored('accept_gallery_license', failure)
    }
    onClose?.()
  }

  const agree = async () => {
    try {
      await acceptGalleryLicense()
    } catch (failure) {
      // The choice of categories does not depend on it.
      logIgnored('accept_gallery_license', failure)
    }
    setStep('select')
  }

  const choose = async () => {
    try {
      const path = await pickFolder()
      if (path) setFolder(path)
    } catch (failure) {
      onError?.(failure)
    }
  }

  const ids = categories.filter((category) => chosen.has(category.id)).map((category) => category.id)

  const download = async () => {
    if (!folder) return onError?.(t('gallery.error.folderNotPicked'))
    if (ids.length === 0) return onError?.(t('gallery.error.noCategorySelected'))
    setStep('download')
    setProgress(null)
    setBusy(true)
    try {
      const payload = await downloadAndRegisterGallery(ids, folder)
      onComplete?.(payload)
      setStep('done')
    } catch (failure) {
      setStep('select')
      onError?.(t('gallery.error.downloadFailed', { error: errorText(t, failure) }))
    } finally {
      setBusy(false)
    }
  }

  const apply = async () => {
    setBusy(true)
    try {
      const payload = await applyGalleryAsWallpaper(folder, ids)
      onComplete?.(payload)
      onClose?.()
      onApplyWallpaper?.()
    } catch (failure) {
      onError?.(failure)
    } finally {
      setBusy(false)
    }
  }

  const flip = (id) =>
    setChosen((current) => {
      const next = new Set(current)
      if (next.has(id)) next.delete(id)
      else next.add(id)
      return next
    })

  return (
    <div className="gallery-backdrop" role="presentation">
      <div ref={panelRef} className="gallery-modal" role="dialog" aria-modal="true" aria-label={t('gallery.modal.title')}>
        <h2 className="gallery-modal__title">{t('gallery.modal.title')}</h2>
        {step === 'consent' ? (
          <div className="gallery-step">
            <h3>{t('gallery.step.consent.title')}</h3>
            <p>{t('gallery.step.consent.body')}</p>
            <p className="secondary-text">{t('gallery.step.consent.licenseNote')}</p>
            <p className="secondary-text">{t('gallery.step.consent.openverseNotice')}</p>
            <p className="secondary-text">{t('gallery.step.consent.responsibilityNotice')}</p>
            <div className="gallery-actions">
              <button type="button" className="gallery-btn gallery-btn-ghost" onClick={leave}>
                {t('gallery.step.consent.skip')}
              </button>
              <button type="button" className="gallery-btn gallery-btn-primary" onClick={agree}>
                {t('gallery.step.consent.agree')}
              </button>
            </div>
          </div>
        ) : null}
        {step === 'select' ? (
          <div className="gallery-step">
            <h3>{t('gallery.step.select.title')}</h3>
            <p className="secondary-text">
              {t('gallery.step.select.subtitle', { selected: chosen.size, total: categories.length })}
            </p>
            <ul className="gallery-category-grid">
              {categories.map((category) => (
                <li key={category.id}>
                  <button
                    type="button"
                    className={`gallery-category-tile${chosen.has(category.id) ? ' selected' : ''}`}
                    aria-pressed={chosen.has(category.id)}
                    onClick={() => flip(category.id)}
                  >
                    <span aria-hidden="true">{category.emoji}</span> {t(category.nameI18nKey)}
                  </button>
                </li>
              ))}
            </ul>
            <div className="gallery-folder">
              <span>{t('gallery.step.select.folderLabel')}</span>
              <code className="gallery-folder__path">{displayPath(folder) || t('gallery.step.select.folderNotPicked')}</code>
              <button type="button" className="gallery-btn gallery-btn-ghost" onClick={choose}>
                {t('gallery.step.select.folderPick')}
              </button>
            </div>
            <p className="secondary-text">{t('gallery.step.select.folderHint')}</p>
            <div className="gallery-actions">
              <button type="button" className="gallery-btn gallery-btn-ghost" onClick={() => setStep('consent')}>
                {t('gallery.step.select.back')}
              </button>
              <button
                type="button"
                className="gallery-btn gallery-btn-primary"
                disabled={ids.length === 0}
                onClick={download}
              >
                {t('gallery.step.select.startDownload', { count: ids.length })}
              </button>
            </div>
          </div>
        ) : null}
        {step === 'download' ? (
          <div className="gallery-step" role="status">
            <h3>{t('gallery.step.download.title')}</h3>
            <p>
              {progress
                ? t('gallery.step.download.progress', { done: progress.done, total: progress.total })
                : t('gallery.step.download.preparing')}
            </p>
          </div>
        ) : null}
        {step === 'done' ? (
          <div className="gallery-step">
            <h3>{t('gallery.step.download.done', { count: progress?.done ?? 0 })}</h3>
            {progress?.failedCount ? (
              <p className="secondary-text">{t('gallery.step.download.failed', { count: progress.failedCount })}</p>
            ) : null}
            <div className="gallery-actions">
              <button type="button" className="gallery-btn gallery-btn-ghost" disabled={busy} onClick={() => onClose?.()}>
                {t('gallery.step.download.later')}
              </button>
              <button type="button" className="gallery-btn gallery-btn-primary" disabled={busy} onClick={apply}>
                {t('gallery.step.download.applyNow')}
              </button>
            </div>
          </div>
        ) : null}
      </div>
    </div>
  )
}
