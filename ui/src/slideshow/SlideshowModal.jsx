import { useCallback, useEffect, useRef, useState } from 'react'
import { displaySource, toAssetUrl } from '../api/assetUrl.js'
import { usePageVisible } from '../api/pageVisibility.js'
import { viewerDisplaySrc } from '../api/viewer.js'
import { useModalFocus } from '../components/modalFocus.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'

export const SLIDESHOW_INTERVAL_MS = 5000

// The photos' identities: a list that only looks new (built again by the owner
// on every render) does not start the show over.
const listKey = (photos) => photos.map((photo) => String(photo?.photoId)).join('\u0000')

const firstCharacter = (text) => (typeof text === 'string' ? (Array.from(text)[0] ?? '') : '')

function thumbnailSource(photo) {
  return toAssetUrl(photo.localThumbnailPath) ?? displaySource(photo.localOriginalPath)
}

// The page address of a photo's picture: its full-size file through a display
// copy when there is one on disk, else its thumbnail. Late answers are dropped.
function useDisplayAddress(open, photo, index, key) {
  const [address, setAddress] = useState('')
  const original = photo?.localOriginalPath
  const thumbnail = photo?.localThumbnailPath
  const present = photo != null
  useEffect(() => {
    if (!open || !present) return undefined
    const thumbnailAddress = toAssetUrl(thumbnail) ?? ''
    const originalAddress = displaySource(original)
    if (!original || !originalAddress) {
      setAddress(thumbnailAddress)
      return undefined
    }
    let live = true
    viewerDisplaySrc(original).then(
      (copy) => live && setAddress(toAssetUrl(copy) ?? originalAddress),
      () => live && setAddress(originalAddress),
    )
    return () => {
      live = false
    }
  }, [open, present, index, key, original, thumbnail])
  return address
}

export function SlideshowModal({ open, photos, title, onClose, isSyncingOriginals = false }) {
  const t = useTranslate()
  const list = Array.isArray(photos) ? photos : []
  const count = list.length
  const key = listKey(list)
  const [index, setIndex] = useState(0)
  const [autoPlay, setAutoPlay] = useState(true)
  // Opening, or a new list while open, starts at the first photo. Set during
  // render, so that no effect ever sees the old position.
  const showing = open ? key : null
  const [started, setStarted] = useState(null)
  if (showing !== started) {
    setStarted(showing)
    if (open) {
      setIndex(0)
      setAutoPlay(count > 1)
    }
  }
  const panelRef = useRef(null)
  const shown = open && count > 0
  const photo = shown ? (list[index] ?? list[0]) : null
  const address = useDisplayAddress(open, photo, index, key)
  useModalFocus(shown, panelRef, panelRef)

  useEffect(() => {
    if (!open) return undefined
    const body = document.body
    const before = body.style.overflow
    body.style.overflow = 'hidden'
    return () => {
      body.style.overflow = before
    }
  }, [open])

  // The show moves on only while it can be seen.
  const visible = usePageVisible()
  useEffect(() => {
    if (!open || !autoPlay || count <= 1 || !visible) return undefined
    const timer = setInterval(() => setIndex((at) => (at + 1) % count), SLIDESHOW_INTERVAL_MS)
    return () => clearInterval(timer)
  }, [open, autoPlay, count, visible])

  const step = useCallback((by) => count > 0 && setIndex((at) => (at + by + count) % count), [count])
  const toggle = useCallback(() => count > 1 && setAutoPlay((playing) => !playing), [count])

  useEffect(() => {
    if (!shown) return undefined
    const onKeyDown = (event) => {
      if (event.key === 'Escape') {
        onClose?.()
      } else if (event.key === 'ArrowLeft') {
        event.preventDefault()
        step(-1)
      } else if (event.key === 'ArrowRight') {
        event.preventDefault()
        step(1)
      } else if (event.key === ' ') {
        event.preventDefault()
        toggle()
      }
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [shown, onClose, step, toggle])

  if (!shown) return null
  const single = count <= 1
  return (
    <div className="slideshow-modal-backdrop" role="presentation" onClick={() => onClose?.()}>
      <div
        ref={panelRef}
        className="slideshow-modal"
        role="dialog"
        aria-modal="true"
        aria-label={t('slideshow.ariaLabel', { title })}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="slideshow-modal-head">
          <div>
            <div className="slideshow-modal-eyebrow">{title}</div>
            <h2 className="slideshow-modal-title">{photo.caption || t('photos.noCaption')}</h2>
            <div className="slideshow-modal-meta">{`${index + 1} / ${count} · ${photo.uploaderName ?? ''}`}</div>
          </div>
          <div className="slideshow-modal-actions">
            <button type="button" className={autoPlay ? 'btn coral' : 'btn ghost'} disabled={single} onClick={toggle}>
              {t(autoPlay ? 'slideshow.autoPlaying' : 'slideshow.autoPlay')}
            </button>
            <button type="button" className="btn ghost" onClick={() => onClose?.()}>
              {t('common.close')}
            </button>
          </div>
        </div>
        <div className="slideshow-stage">
          <button
            type="button"
            className="slideshow-nav prev"
            aria-label={t('slideshow.prevPhoto')}
            disabled={single}
            onClick={() => step(-1)}
          >
            ‹
          </button>
          <div className="slideshow-image-wrap">
            <img
              className="slideshow-image"
              src={address || undefined}
              alt={photo.caption ?? photo.uploaderName ?? ''}
              loading="eager"
              decoding="async"
            />
            {isSyncingOriginals && !photo.localOriginalPath ? (
              <div className="slideshow-original-pending">{t('slideshow.downloadingOriginal')}</div>
            ) : null}
          </div>
          <button
            type="button"
            className="slideshow-nav next"
            aria-label={t('slideshow.nextPhoto')}
            disabled={single}
            onClick={() => step(1)}
          >
            ›
          </button>
        </div>
        <div className="slideshow-thumbs" aria-label={t('slideshow.thumbsAria')}>
          {list.map((item, at) => {
            const source = thumbnailSource(item)
            return (
              <button
                key={item.photoId ?? at}
                type="button"
                className={at === index ? 'slideshow-thumb-button active' : 'slideshow-thumb-button'}
                aria-label={t('slideshow.thumbSelectAria', { index: at + 1 })}
                onClick={() => setIndex(at)}
              >
                {source ? (
                  <img className="slideshow-thumb-image" src={source} alt="" loading="lazy" />
                ) : (
                  <span className="slideshow-thumb-fallback">{firstCharacter(item.uploaderName)}</span>
                )}
              </button>
            )
          })}
        </div>
      </div>
    </div>
  )
}
