// The photos panel: the page of recent photos from the chosen groups beside
// the wallpaper selection, with the tiles, checks, drag and drop and
// confirmations that edit it. What the lists hold and what a save sends live
// in useRecentPhotos.js, usePhotoSelection.js and photoSelection.js.
import { memo, useCallback, useEffect, useEffectEvent, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { selectionLimit } from '../account/selectionLimit.js'
import { errorText } from '../api/bridge.js'
import { logIgnored } from '../api/ignored.js'
import { openImageViewer } from '../api/viewer.js'
import { ConfirmDialog } from '../components/ConfirmDialog.jsx'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { useMadeThumbnails } from './madeThumbnails.js'
import { AVAILABLE, SELECTED } from './photoSelection.js'
import { TileGrid } from './TileGrid.jsx'
import { thumbnailOf, viewerRequest } from './tilePicture.js'
import { usePhotoSelection } from './usePhotoSelection.js'
import { useRecentPhotos } from './useRecentPhotos.js'

// A tile scrolled out of view leaves its element to the garbage collector,
// which an idle page seldom runs; until then the element would keep its
// decoded picture. Let go of the picture itself once the tile has left the
// page (a ref let go of while the element stays, as the development build's
// checks do, keeps it).
function letPictureGo(img) {
  return () =>
    queueMicrotask(() => {
      if (!img.isConnected) img.removeAttribute('src')
    })
}

// One tile; it draws again only when its own photo, picture or check changes,
// so that a change elsewhere on the dashboard leaves a long selection alone.
// `actions` is one object for the panel's life, whose calls reach the panel's
// latest handlers. Only the tiles on screen are drawn: each tells its place in
// the whole list, and its picture loads at once (a lazy one waited for the
// page's first layout, and came a frame later).
const Tile = memo(function Tile({ photo, picture, checked, pane, actions, index, count, t }) {
  const caption = photo.caption || t('photos.noCaption')
  const available = pane === AVAILABLE
  return (
    <li className={`photo-tile${checked ? ' selected' : ''}`} data-index={index} aria-posinset={index + 1} aria-setsize={count}>
      <div
        className="photo-tile__frame"
        draggable={available ? 'true' : undefined}
        onDragStart={available ? (event) => actions.dragStart(photo, event) : undefined}
        onDoubleClick={() => actions.open(photo, pane)}
      >
        {picture ? (
          <img className="photo-thumb" src={picture} alt={caption} draggable="false" decoding="async" ref={letPictureGo} />
        ) : (
          <div className="photo-thumb skeleton" aria-label={t('photos.photo')} />
        )}
      </div>
      <label className="photo-tile__check">
        <input type="checkbox" checked={checked} onChange={() => actions.check(pane, photo.photoId)} aria-label={`${t('photos.check')}: ${caption}`} />
      </label>
      <button type="button" className="photo-print-btn" title={t('photos.printBtnTitle')} aria-label={t('photos.printBtnTitle')} onClick={() => actions.print(photo)}>
        🖨
      </button>
      {available ? null : (
        <button type="button" className="photo-tile__remove" aria-label={t('photos.removeTarget')} onClick={() => actions.remove(photo)}>
          ×
        </button>
      )}
    </li>
  )
})

export function PhotosPanel({
  selectedGroupIds,
  title,
  membershipPlan,
  deviceType,
  onSelectedPhotosChange,
  onPrintClick,
  onLimitExceeded,
  selectionRefreshSignal,
  handedLists,
  onHandedListsTaken,
  onSetWallpaper,
  onOpenSettings,
  onHowToUse,
  isBusy,
}) {
  const t = useTranslate()
  const groupKey = JSON.stringify(selectedGroupIds ?? [])
  const ready = useMadeThumbnails()
  const [problem, setProblem] = useState(null)
  const [confirmation, setConfirmation] = useState(null)
  const limit = selectionLimit(membershipPlan, deviceType)
  const showProblem = useCallback((failure) => setProblem(errorText(t, failure)), [t])
  // Taken once: a panel made later (after a sign-out) asks as a fresh one does.
  const takeHanded = useEffectEvent(() => {
    if (handedLists) onHandedListsTaken?.()
  })
  useEffect(() => takeHanded(), [])
  const recent = useRecentPhotos({ handedLists, groupKey, refreshSignal: selectionRefreshSignal, showProblem })
  const selection = usePhotoSelection({
    handed: handedLists?.selected ?? null,
    limit,
    refreshSignal: selectionRefreshSignal,
    onChange: onSelectedPhotosChange,
    onLimitExceeded,
    showProblem,
    clearProblem: () => setProblem(null),
  })
  const { selected, checked } = selection


  const ask = (titleKey, messageKey, params, action) =>
    setConfirmation({ title: t(titleKey), message: t(messageKey, params), action })

  const open = (photo, list) => {
    const request = viewerRequest(photo, list)
    if (!request) return
    openImageViewer(request.path, request.playlist).catch(showProblem)
  }

  const latest = useRef(null)
  useLayoutEffect(() => {
    latest.current = {
      check: (pane, id) => selection.toggle(pane, id),
      dragStart: (photo, event) => {
        const ids = checked[AVAILABLE].has(photo.photoId) ? [...checked[AVAILABLE]] : [photo.photoId]
        event.dataTransfer?.setData('text/plain', JSON.stringify(ids))
      },
      open: (photo, pane) => open(photo, pane === AVAILABLE ? recent.photos : selected),
      print: (photo) => onPrintClick?.(photo),
      remove: (photo) => selection.remove(photo.photoId),
    }
  })
  const actions = useMemo(
    () => ({
      check: (...args) => latest.current.check(...args),
      dragStart: (...args) => latest.current.dragStart(...args),
      open: (...args) => latest.current.open(...args),
      print: (...args) => latest.current.print(...args),
      remove: (...args) => latest.current.remove(...args),
    }),
    [],
  )
  const drop = (event) => {
    event.preventDefault()
    let ids
    try {
      ids = JSON.parse(event.dataTransfer?.getData('text/plain') || '[]')
    } catch (failure) {
      // Something other than our own tiles was dropped.
      logIgnored('reading what was dropped', failure)
      return
    }
    const wanted = new Set(Array.isArray(ids) ? ids : [])
    selection.add(recent.photos.filter((photo) => wanted.has(photo.photoId)))
  }

  const { page, totalPages } = recent
  const leftChosen = recent.photos.filter((photo) => checked[AVAILABLE].has(photo.photoId))
  const rightChecked = checked[SELECTED]

  return (
    <section className="panel photos-panel">
      <div className="section-title photos-panel__title">
        <h2>{title}</h2>
        <span className="photos-panel__actions">
          <button type="button" className="btn coral" disabled={isBusy} onClick={() => onSetWallpaper?.()}>
            {t('wallpaper.changeNow')}
          </button>
          <button type="button" className="btn ghost" onClick={() => onOpenSettings?.()}>
            {t('settings.title')}
          </button>
          <button type="button" className="btn ghost" onClick={() => onHowToUse?.()}>
            {t('wallpaper.howToUse')}
          </button>
        </span>
      </div>
      {problem ? (
        <p className="photos-error" role="alert">
          {problem}
        </p>
      ) : null}
      <div className="photo-picker">
        <div className="photo-pane photo-pane--available" aria-label={t('photos.paneLeftAria')} role="region">
          <div className="photo-pane__head">
            <small>{t('photos.pageInfo', { page, totalPages, total: recent.totalCount })}</small>
            <small>{recent.totalCount === 0 ? t('photos.rangeNone') : t('photos.rangeInfo', { start: recent.first, end: recent.last })}</small>
            <small className="secondary-text">{t('photos.dragHint')}</small>
          </div>
          <div className="photo-pane__tools">
            <button
              type="button"
              className="btn ghost"
              onClick={() => selection.toggleAllAvailable(recent.photos)}
            >
              {leftChosen.length === recent.photos.length && leftChosen.length > 0
                ? t('photos.deselectAll')
                : t('photos.selectAll')}
            </button>
            <button
              type="button"
              className="btn primary"
              disabled={leftChosen.length === 0}
              onClick={() =>
                ask('photos.confirmMoveTitle', 'photos.confirmMoveMsg', { count: leftChosen.length }, () =>
                  selection.add(leftChosen),
                )
              }
            >
              {t('photos.moveToSelected')}
            </button>
          </div>
          {recent.loading ? (
            <p className="secondary-text" role="status">
              {t('common.loading')}
            </p>
          ) : recent.photos.length === 0 ? (
            <p className="photo-pane__empty secondary-text">{t('photos.emptyAvailable')}</p>
          ) : (
            <TileGrid
              items={recent.photos}
              renderTile={(photo, index) => (
                <Tile
                  key={photo.photoId}
                  t={t}
                  photo={photo}
                  picture={thumbnailOf(photo, ready)}
                  checked={checked[AVAILABLE].has(photo.photoId)}
                  pane={AVAILABLE}
                  actions={actions}
                  index={index}
                  count={recent.photos.length}
                />
              )}
            />
          )}
          <div className="photo-pane__pages">
            <button type="button" className="btn ghost" disabled={page <= 1} onClick={() => recent.setPage(page - 1)}>
              {t('photos.prev50')}
            </button>
            <button type="button" className="btn ghost" disabled={page >= totalPages} onClick={() => recent.setPage(page + 1)}>
              {t('photos.next50')}
            </button>
          </div>
        </div>
        <div
          className="photo-pane photo-pane--selected"
          aria-label={t('photos.paneRightAria')}
          role="region"
          onDragOver={(event) => event.preventDefault()}
          onDrop={drop}
        >
          <div className="photo-pane__head">
            <strong>{t('photos.selectedPhotos')}</strong>
            <small>
              {selected.length}
              {Number.isFinite(limit) ? ` / ${limit}` : ''}
            </small>
          </div>
          <div className="photo-pane__tools">
            <button
              type="button"
              className="btn coral"
              disabled={selection.saving}
              onClick={() => ask('photos.confirmSaveTitle', 'photos.confirmSaveMsg', undefined, () => selection.save(selected))}
            >
              {selection.saving ? t('photos.saving') : t('photos.saveSelection')}
            </button>
            <button
              type="button"
              className="btn ghost"
              disabled={selection.saving || rightChecked.size === 0}
              onClick={() =>
                ask('photos.confirmCancelTitle', 'photos.confirmCancelMsg', { count: rightChecked.size }, () =>
                  selection.letCheckedGo(),
                )
              }
            >
              {t('photos.cancelSelection')}
            </button>
          </div>
          {selection.saving ? (
            <p className="secondary-text" role="status">
              {t('photos.saving')}
            </p>
          ) : null}
          {selected.length === 0 ? (
            <p className="photo-pane__empty secondary-text">
              {selection.loading ? t('photos.emptySelectedLoading') : t('photos.emptySelected')}
            </p>
          ) : (
            <TileGrid
              items={selected}
              renderTile={(photo, index) => (
                <Tile
                  key={photo.photoId}
                  t={t}
                  photo={photo}
                  picture={thumbnailOf(photo, ready)}
                  checked={rightChecked.has(photo.photoId)}
                  pane={SELECTED}
                  actions={actions}
                  index={index}
                  count={selected.length}
                />
              )}
            />
          )}
        </div>
      </div>
      <ConfirmDialog
        open={confirmation !== null}
        title={confirmation?.title}
        message={confirmation?.message}
        onCancel={() => setConfirmation(null)}
        onConfirm={() => {
          const action = confirmation?.action
          setConfirmation(null)
          action?.()
        }}
      />
    </section>
  )
}
