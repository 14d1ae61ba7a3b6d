// The most photos a user may select: a paid plan has no limit, the desktop's own
// accounts and the guest (device type 2) fewer than the others.
export function selectionLimit(plan, deviceType) {
  if (plan === 'paid') return Infinity
  return deviceType === 2 ? 20 : 50
}
