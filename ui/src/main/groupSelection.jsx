// Groups and the selection: which groups are chosen (saved once per burst of
// choices, the newest reply winning), the PC folder groups (one action at a
// time), and the selected photos the slideshow and printing play.
import { createContext, useCallback, useContext, useEffect, useRef, useState } from 'react'
import * as api from '../api/commands.js'
import { groupDisplayName } from '../groups/groupDisplayName.js'
import { useTranslate } from '../i18n/LanguageProvider.jsx'
import { useDialogs } from './dialogs.jsx'
import { pageMessage, useSession } from './session.jsx'
import { newGroupIds } from './views.js'

export const GROUP_SAVE_DELAY_MS = 250

// Payload edits of the folder actions.
const withGroup = (group) => (payload) => {
  const list = payload.groups ?? []
  const known = list.some((item) => item.groupId === group.groupId)
  return {
    ...payload,
    groups: known ? list.map((item) => (item.groupId === group.groupId ? group : item)) : [...list, group],
  }
}
const withPhotoCount = (groupId, count) => (payload) => ({
  ...payload,
  groups: (payload.groups ?? []).map((group) => (group.groupId === groupId ? { ...group, photoCount: count } : group)),
})
const withoutGroup = (groupId) => (payload) => ({
  ...payload,
  groups: (payload.groups ?? []).filter((item) => item.groupId !== groupId),
  settings: {
    ...payload.settings,
    enabledGroupIds: (payload.settings?.enabledGroupIds ?? []).filter((id) => id !== groupId),
  },
})

const SelectionContext = createContext(null)

export function GroupSelectionProvider({ children }) {
  const t = useTranslate()
  const { payload, settings, replacePayload, editPayload, setPendingChoice } = useSession()
  const { confirm, showMessage, raiseError } = useDialogs()
  const [selectedPhotos, setSelectedPhotos] = useState([])
  const [refreshSignal, setRefreshSignal] = useState(0)
  const [localActionPending, setLocalActionPending] = useState(false)
  const save = useRef({ timer: null, waiting: null, issued: 0, applied: 0 })

  // At unmount settings still waiting are not saved.
  useEffect(() => {
    const pending = save.current
    return () => {
      clearTimeout(pending.timer)
      pending.timer = null
      pending.waiting = null
    }
  }, [])

  const saveGroupChoice = useCallback(
    (next) => {
      const pending = save.current
      editPayload((current) => ({ ...current, settings: next }))
      pending.waiting = next
      setPendingChoice(next.enabledGroupIds ?? [])
      clearTimeout(pending.timer)
      pending.timer = setTimeout(() => {
        pending.timer = null
        const waiting = pending.waiting
        if (waiting === null) return
        pending.waiting = null
        const seq = pending.issued + 1
        pending.issued = seq
        api.saveSettings(waiting).then(
          (reply) => {
            if (seq < pending.applied) return
            pending.applied = seq
            if (seq === pending.issued) setPendingChoice(null)
            replacePayload(reply)
          },
          (failure) => {
            if (seq >= pending.applied) pending.applied = seq
            if (seq === pending.issued) setPendingChoice(null)
            raiseError(failure)
          },
        )
      }, GROUP_SAVE_DELAY_MS)
    },
    [editPayload, setPendingChoice, replacePayload, raiseError],
  )

  const guardLocal = async (work) => {
    if (localActionPending) return
    setLocalActionPending(true)
    try {
      await work()
    } finally {
      setLocalActionPending(false)
    }
  }

  const addFolder = () =>
    guardLocal(async () => {
      try {
        const group = await api.addLocalFolderGroup()
        if (!group) return
        editPayload(withGroup(group))
        saveGroupChoice({ ...settings, enabledGroupIds: [group.groupId] })
      } catch (failure) {
        raiseError(failure)
      }
    })

  const rescanFolder = (groupId) =>
    guardLocal(async () => {
      try {
        editPayload(withPhotoCount(groupId, await api.refreshLocalFolderGroup(groupId)))
        // The grid and the selection show the folder as the rescan found it.
        setRefreshSignal((count) => count + 1)
      } catch (failure) {
        raiseError(failure)
      }
    })

  const removeFolder = (groupId) => {
    if (localActionPending) return
    const group = (payload.groups ?? []).find((item) => item.groupId === groupId)
    const name = group ? groupDisplayName(group, t) : t('app.pcFolderGroupFallback')
    confirm(t('app.removeGroupTitle'), t('app.removeGroupMsg', { name, count: group?.photoCount ?? 0 }), 'danger', () =>
      guardLocal(async () => {
        try {
          await api.removeLocalFolderGroup(groupId)
          editPayload(withoutGroup(groupId))
          showMessage({ type: 'success', title: t('app.groupDeleted') })
        } catch (failure) {
          showMessage({ type: 'error', title: t('app.deleteFailed'), text: pageMessage(failure) ?? t('app.deleteFailedMsg') })
        }
      }),
    )
  }

  // The gallery wizard's groups: the new ones become the choice, and the
  // photos panel loads its selection again.
  const galleryCompleted = async (next) => {
    const fresh = newGroupIds(payload, next)
    replacePayload(next)
    if (fresh.length > 0) saveGroupChoice({ ...next.settings, enabledGroupIds: fresh })
    try {
      setSelectedPhotos(await api.loadAllSelectedPhotos())
    } catch (failure) {
      // The new groups are chosen; the list the page shows is the old one.
      raiseError(failure)
    }
    setRefreshSignal((count) => count + 1)
  }

  const value = {
    selectedPhotos,
    setSelectedPhotos,
    refreshSignal,
    localActionPending,
    saveGroupChoice,
    addFolder,
    rescanFolder,
    removeFolder,
    galleryCompleted,
  }
  return <SelectionContext.Provider value={value}>{children}</SelectionContext.Provider>
}

export function useGroupSelection() {
  const value = useContext(SelectionContext)
  if (value === null) throw new Error('useGroupSelection needs a GroupSelectionProvider')
  return value
}

